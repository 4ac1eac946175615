// Drives `mimora-helper mcp` with the official MCP SDK client, as an agent does, and
// prints what the agent would see as one JSON object.
// Usage: node mcp_sdk_client.mjs <helper executable> <search query>
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [helper, query] = process.argv.slice(2);
const transport = new StdioClientTransport({ command: helper, args: ['mcp'], env: process.env, stderr: 'pipe' });
let stderr = '';
transport.stderr?.on('data', (chunk) => { stderr += chunk; });
const client = new Client({ name: 'mimora-test', version: '1.0.0' });
const out = {};
try {
  await client.connect(transport);
  out.server = client.getServerVersion();
  out.instructions = client.getInstructions();
  out.tools = (await client.listTools()).tools;
  out.search = await client.callTool({ name: 'search', arguments: { query } });
  out.badLimit = await client.callTool({ name: 'search', arguments: { query, limit: 500 } })
    .then((r) => ({ result: r }), (e) => ({ error: String(e.message ?? e) }));
  const pins = [];
  for (let i = 0; i < 2; ++i)
    pins.push(await client.callTool({ name: 'pin', arguments: { title: 'A pinned plan' } }));
  out.pins = pins;
} catch (e) {
  out.error = String(e?.message ?? e);
}
out.stderr = stderr;
await client.close().catch(() => {});
process.stdout.write(JSON.stringify(out));
