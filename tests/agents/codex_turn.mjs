// One `codex exec` turn of the real Codex CLI against a loopback stand-in for the model
// API (the Responses API over server-sent events). The stand-in answers the first
// request with a call of Mimora's search tool and the second with a short message, and
// records what Codex sent: the tools it offered and the output of the tool call.
// Usage: node codex_turn.mjs <codex executable> <CODEX_HOME> <search query>
// Prints one JSON object: { tools, toolOutput, requests, exitCode, stderr }.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';

const [codex, codexHome, query] = process.argv.slice(2);
const seen = { tools: [], toolOutput: null, requests: 0 };

function send(res, events) {
  res.writeHead(200, { 'content-type': 'text/event-stream' });
  for (const e of events) res.write(`event: ${e.type}\ndata: ${JSON.stringify(e)}\n\n`);
  res.end();
}

const usage = { input_tokens: 1, input_tokens_details: null, output_tokens: 1,
                output_tokens_details: null, total_tokens: 2 };

const server = http.createServer((req, res) => {
  let body = '';
  req.on('data', (c) => { body += c; });
  req.on('end', () => {
    if (req.method !== 'POST' || !req.url.endsWith('/responses')) {
      res.writeHead(404).end();
      return;
    }
    const request = JSON.parse(body);
    const id = `resp-${++seen.requests}`;
    const output = (request.input ?? []).find((i) => i.type === 'function_call_output' && i.call_id === 'call-1');
    if (output) {
      seen.toolOutput = typeof output.output === 'string' ? output.output : JSON.stringify(output.output);
      send(res, [{ type: 'response.created', response: { id } },
                 { type: 'response.output_item.done',
                   item: { type: 'message', role: 'assistant', id: 'msg-2',
                           content: [{ type: 'output_text', text: 'Found it.' }] } },
                 { type: 'response.completed', response: { id, usage } }]);
      return;
    }
    // Codex offers an MCP server's tools either one by one (mcp__mimora__search) or as a
    // namespace (mcp__mimora) holding them; a call names the namespace beside the tool.
    const tools = request.tools ?? [];
    seen.tools = tools.flatMap((t) => t.type === 'namespace'
      ? (t.tools ?? []).map((inner) => `${t.name}/${inner.name}`) : [t.name ?? t.type]);
    const search = seen.tools.find((n) => /mimora/.test(n) && /search$/.test(n));
    const [namespace, name] = search?.includes('/') ? search.split('/') : [undefined, search];
    const item = search
      ? { type: 'function_call', id: 'fc-1', call_id: 'call-1', name,
          ...(namespace ? { namespace } : {}), arguments: JSON.stringify({ query }) }
      : { type: 'message', role: 'assistant', id: 'msg-1',
          content: [{ type: 'output_text', text: 'No Mimora tool.' }] };
    send(res, [{ type: 'response.created', response: { id } },
               { type: 'response.output_item.done', item },
               { type: 'response.completed', response: { id, usage } }]);
  });
});

await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address();

// The model settings go first (top-level keys after a table would belong to it), the
// provider's table last; the rest is the file setup wrote.
const configPath = path.join(codexHome, 'config.toml');
const written = fs.readFileSync(configPath, 'utf8');
fs.writeFileSync(configPath,
  'model = "stand-in"\nmodel_provider = "standin"\napproval_policy = "never"\n' +
  'sandbox_mode = "read-only"\n\n' + written +
  `\n[model_providers.standin]\nname = "standin"\nbase_url = "http://127.0.0.1:${port}/v1"\n` +
  'wire_api = "responses"\nrequest_max_retries = 0\nstream_max_retries = 0\n');

// Codex gets the user's home and CODEX_HOME, nothing of the test's data folders: it
// starts the recall server with an environment of its own.
const env = { HOME: process.env.HOME, PATH: process.env.PATH, CODEX_HOME: codexHome };
const child = spawn(codex, ['exec', '--skip-git-repo-check', '--cd', codexHome, `mimo: search ${query}`],
                    { env, stdio: ['ignore', 'pipe', 'pipe'] });
let stderr = '';
child.stderr.on('data', (c) => { stderr += c; });
child.stdout.on('data', () => {});
const timer = setTimeout(() => child.kill('SIGKILL'), 90_000);
const exitCode = await new Promise((resolve) => child.on('close', (code) => resolve(code)));
clearTimeout(timer);
server.close();
process.stdout.write(JSON.stringify({ ...seen, exitCode, stderr: stderr.slice(-4000) }));
