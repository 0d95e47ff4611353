// Prints a table of an Access file as JSON lines, read by the npm package mdb-reader: one of the
// two independent readers the filler's tests hold its files against.
// Usage: node read_with_mdb_reader.mjs MODULES_DIR FILE TABLE
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [modules, file, table] = process.argv.slice(2);
const { default: MDBReader } = await import(
  pathToFileURL(path.join(modules, "mdb-reader", "lib", "node", "index.js")).href);
const reader = new MDBReader(readFileSync(file));
const rows = reader.getTable(table).getData();
for (const row of rows) {
  const out = {};
  for (const [key, value] of Object.entries(row)) {
    if (value instanceof Date) out[key] = value.toISOString().slice(0, 19);
    else if (Buffer.isBuffer(value)) out[key] = value.toString("hex");
    else out[key] = value;
  }
  console.log(JSON.stringify(out));
}
