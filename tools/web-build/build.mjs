// Builds the web client into build/web: index.html, app.js (one classic
// script bundling the modules), styles.css (the partials in cascade order)
// and the pinned xterm files under vendor/. The output depends only on the
// sources and the locked packages, so two builds give the same bytes.
//
// A file is written only when its bytes change: an unchanged build leaves
// every output with its old time stamp, so the native build that embeds
// these files has nothing to redo.
import { build } from 'esbuild';
import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const src = path.join(root, 'public/app');
const out = path.resolve(root, process.env.WEB_BUILD_OUT || 'build/web');
const nm = path.join(root, 'node_modules');

const common = {
  bundle: true,
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
  minify: process.env.WEB_MINIFY === '1',
  write: false,
};

/** Writes `bytes` to `file` unless it already holds them; true when written. */
async function writeIfChanged(file, bytes) {
  const next = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const current = await readFile(file).catch(() => null);
  if (current && current.equals(next)) return false;
  // Through a temporary file, so that a reader never sees half a file.
  const tmp = `${file}.${process.pid}.tmp`;
  await writeFile(tmp, next);
  await rename(tmp, file);
  return true;
}

/** The one output of an esbuild run that has write: false. */
async function bundle(options) {
  const result = await build({ ...common, ...options });
  const [file] = result.outputFiles;
  return file.contents;
}

const outputs = {
  'app.js': bundle({
    entryPoints: [path.join(src, 'src/main.js')],
    format: 'iife',
    target: 'es2022',
    outfile: path.join(out, 'app.js'),
  }),
  'styles.css': bundle({
    entryPoints: [path.join(src, 'styles/index.css')],
    outfile: path.join(out, 'styles.css'),
  }),
  'index.html': readFile(path.join(src, 'index.html')),
  'vendor/xterm.js': readFile(path.join(nm, '@xterm/xterm/lib/xterm.js')),
  'vendor/xterm.css': readFile(path.join(nm, '@xterm/xterm/css/xterm.css')),
  'vendor/addon-fit.js': readFile(path.join(nm, '@xterm/addon-fit/lib/addon-fit.js')),
};

await mkdir(path.join(out, 'vendor'), { recursive: true });
await Promise.all(Object.entries(outputs).map(async ([name, bytes]) => writeIfChanged(path.join(out, name), await bytes)));
