// Runs the catalogue stub on its own, for the standalone program or native tests:
//   npx tsx tests/support/catalogueStubMain.ts [port]
// prints one line of JSON with its addresses, then one line per request, and serves until
// it is stopped.
import { startCatalogueStub } from './catalogueStub';

const port = Number(process.argv[2] ?? 0);
const stub = await startCatalogueStub(Number.isInteger(port) && port >= 0 ? port : 0, (path, status) => console.log(status + ' ' + path));
console.log(JSON.stringify({ apiBase: stub.apiBase, versionsAddress: stub.versionsAddress, origin: stub.origin }));
const stop = () => void stub.close().then(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
