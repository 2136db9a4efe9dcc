// Builds the web client into build/web: index.html, app.js (one classic
// script bundling the modules), styles.css (the partials in cascade order)
// and the pinned xterm files under vendor/. The output depends only on the
// sources and the locked packages, so two builds give the same bytes.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const src = path.join(root, 'public/app');
const out = path.join(root, process.env.WEB_BUILD_OUT || 'build/web');
const nm = path.join(root, 'node_modules');

const common = { bundle: true, charset: 'utf8', legalComments: 'none', logLevel: 'warning', minify: process.env.WEB_MINIFY === '1' };

await mkdir(path.join(out, 'vendor'), { recursive: true });
await Promise.all([
  build({
    ...common,
    entryPoints: [path.join(src, 'src/main.js')],
    format: 'iife',
    target: 'es2022',
    outfile: path.join(out, 'app.js'),
  }),
  build({
    ...common,
    entryPoints: [path.join(src, 'styles/index.css')],
    outfile: path.join(out, 'styles.css'),
  }),
  copyFile(path.join(src, 'index.html'), path.join(out, 'index.html')),
  copyFile(path.join(nm, '@xterm/xterm/lib/xterm.js'), path.join(out, 'vendor/xterm.js')),
  copyFile(path.join(nm, '@xterm/xterm/css/xterm.css'), path.join(out, 'vendor/xterm.css')),
  copyFile(path.join(nm, '@xterm/addon-fit/lib/addon-fit.js'), path.join(out, 'vendor/addon-fit.js')),
]);
