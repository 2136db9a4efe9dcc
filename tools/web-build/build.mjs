// Builds the web client into build/web: index.html, app.js (one classic
// script), styles.css and the pinned xterm files under vendor/.
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const src = path.join(root, 'public/app');
const out = path.join(root, 'build/web');

await mkdir(path.join(out, 'vendor'), { recursive: true });

const entry = path.join(src, 'src/main.js');
if (existsSync(entry)) {
  await build({ entryPoints: [entry], bundle: true, format: 'iife', target: 'es2022', outfile: path.join(out, 'app.js'), logLevel: 'warning' });
} else {
  await writeFile(path.join(out, 'app.js'), '');
}
const styles = path.join(src, 'styles/index.css');
if (existsSync(styles)) {
  await build({ entryPoints: [styles], bundle: true, outfile: path.join(out, 'styles.css'), logLevel: 'warning' });
} else {
  await writeFile(path.join(out, 'styles.css'), '');
}
const html = path.join(src, 'index.html');
await writeFile(path.join(out, 'index.html'), existsSync(html) ? await readFile(html) : '<!doctype html><title>corvantis</title>');

const nm = path.join(root, 'node_modules');
await copyFile(path.join(nm, '@xterm/xterm/lib/xterm.js'), path.join(out, 'vendor/xterm.js'));
await copyFile(path.join(nm, '@xterm/xterm/css/xterm.css'), path.join(out, 'vendor/xterm.css'));
await copyFile(path.join(nm, '@xterm/addon-fit/lib/addon-fit.js'), path.join(out, 'vendor/addon-fit.js'));
