// One `claude -p` turn of the real Claude Code CLI against a loopback stand-in for the
// Anthropic Messages API (server-sent events). The stand-in answers the turn's first
// request with a call of Mimora's search tool and the request carrying its result with a
// short message, and records what Claude Code sent back: the tool result as the model
// sees it (a refusal when the user has not allowed the tool) and any other address it
// asked for, which gets a 404.
// Usage: node claude_turn.mjs <claude executable> <home> <search query>
// Prints one JSON object: { tools, toolResult, requests, otherRequests, result, exitCode, stderr }.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';

const [claude, home, query] = process.argv.slice(2);
const seen = { tools: [], toolResult: null, requests: 0, otherRequests: [] };
const toolUseId = 'toolu_mimora_1';
const usage = { input_tokens: 1, output_tokens: 1 };

function stream(res, model, block, blockEvents, stopReason) {
  const events = [
    { type: 'message_start',
      message: { id: `msg_${seen.requests}`, type: 'message', role: 'assistant', model, content: [],
                 stop_reason: null, stop_sequence: null, usage } },
    { type: 'content_block_start', index: 0, content_block: block },
    ...blockEvents.map((delta) => ({ type: 'content_block_delta', index: 0, delta })),
    { type: 'content_block_stop', index: 0 },
    { type: 'message_delta', delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 1 } },
    { type: 'message_stop' },
  ];
  res.writeHead(200, { 'content-type': 'text/event-stream' });
  for (const e of events) res.write(`event: ${e.type}\ndata: ${JSON.stringify(e)}\n\n`);
  res.end();
}

function text(res, request, said) {
  if (!request.stream) {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ id: `msg_${seen.requests}`, type: 'message', role: 'assistant', model: request.model,
                             content: [{ type: 'text', text: said }], stop_reason: 'end_turn',
                             stop_sequence: null, usage }));
    return;
  }
  stream(res, request.model, { type: 'text', text: '' }, [{ type: 'text_delta', text: said }], 'end_turn');
}

// The model sees a tool result as a string or as a list of content blocks.
function textOf(content) {
  if (typeof content === 'string') return content;
  return (content ?? []).map((b) => (b.type === 'text' ? b.text : JSON.stringify(b))).join('\n');
}

function toolResultIn(request) {
  for (const m of request.messages ?? [])
    for (const b of Array.isArray(m.content) ? m.content : [])
      if (b.type === 'tool_result' && b.tool_use_id === toolUseId) return b;
  return null;
}

const server = http.createServer((req, res) => {
  let body = '';
  req.on('data', (c) => { body += c; });
  req.on('end', () => {
    if (req.method !== 'POST' || new URL(req.url, 'http://x').pathname !== '/v1/messages') {
      seen.otherRequests.push(`${req.method} ${req.url}`);
      res.writeHead(404).end();
      return;
    }
    ++seen.requests;
    const request = JSON.parse(body);
    const result = toolResultIn(request);
    if (result) {
      seen.toolResult = { content: textOf(result.content), isError: result.is_error === true };
      text(res, request, 'Found it.');
      return;
    }
    // Claude Code asks the model for small things of its own (a title, a check) without
    // tools; only the turn's request offers them.
    const names = (request.tools ?? []).map((t) => t.name ?? t.type);
    if (!names.length) {
      text(res, request, 'Mimora');
      return;
    }
    seen.tools = names.filter((n) => /mimora/.test(n));
    if (!names.includes('mcp__mimora__search')) {
      text(res, request, 'No Mimora tool.');
      return;
    }
    stream(res, request.model, { type: 'tool_use', id: toolUseId, name: 'mcp__mimora__search', input: {} },
           [{ type: 'input_json_delta', partial_json: JSON.stringify({ query }) }], 'tool_use');
  });
});

await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address();

// Claude Code gets the test's home for its configuration and its scratch files (else
// they pile up in the machine's /tmp) and nothing of the test's data folders: it starts
// the recall server with an environment of its own. Every switch that keeps it from
// calling anything but the stand-in is on. Tool search is off: else MCP tools are only
// named to the model, to be fetched through ToolSearch first, a round the stand-in
// would have to play too.
const scratch = path.join(home, 'tmp');
fs.mkdirSync(scratch, { recursive: true });
const env = {
  HOME: home,
  PATH: process.env.PATH,
  TMPDIR: scratch,
  ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}`,
  ANTHROPIC_API_KEY: 'stand-in-key',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_AUTOUPDATER: '1',
  DISABLE_TELEMETRY: '1',
  DISABLE_ERROR_REPORTING: '1',
  DISABLE_BUG_COMMAND: '1',
  ENABLE_TOOL_SEARCH: 'false',
};
const child = spawn(claude, ['-p', `mimo: search ${query}`, '--output-format', 'json'],
                    { cwd: home, env, stdio: ['ignore', 'pipe', 'pipe'] });
let stdout = '';
let stderr = '';
child.stdout.on('data', (c) => { stdout += c; });
child.stderr.on('data', (c) => { stderr += c; });
const timer = setTimeout(() => child.kill('SIGKILL'), 90_000);
const exitCode = await new Promise((resolve) => {
  child.on('error', (e) => { stderr += String(e); resolve(null); });
  child.on('close', (code) => resolve(code));
});
clearTimeout(timer);
server.close();
let result = null;
try {
  result = JSON.parse(stdout).result ?? null;
} catch {
  stderr += `\n(stdout was not JSON: ${stdout.slice(-1000)})`;
}
process.stdout.write(JSON.stringify({ ...seen, result, exitCode, stderr: stderr.slice(-4000) }));
