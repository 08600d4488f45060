// What the designer's browser tests share: a private directory, a scanned blank form drawn by
// the browser itself, the designer started on a template copy, and Debian's chromium.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const tool = process.env.IP_TOOL_PATH;
export const sourceDir = process.env.IP_SOURCE_DIR;
if (!tool || !sourceDir) throw new Error('IP_TOOL_PATH and IP_SOURCE_DIR must name the tool and the sources');

export function temporaryDirectory() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'ip-design-test-'));
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH (set CHROMIUM to its path)');
}

// Chromium on this kind of machine: no network of its own, a fresh profile, and the sandbox
// turned off only when running as root, where it will not start otherwise.
export async function launchBrowser(dir) {
  const args = chromiumArguments(dir);
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args, pipe: true,
                            defaultViewport: { width: 1100, height: 900 } });
}

// A pre-printed form as a scanner gives it at 180 dpi (one pixel a motion unit): red rules for
// the rows the template's fields sit on and red captions, drawn by the browser and screenshot.
// shift: how far right and down the form lies in the scan, as on a scanner's glass.
export async function drawBlankForm(browser, file, shift = { x: 0, y: 0 }) {
  const page = await browser.newPage();
  await page.setViewport({ width: 480, height: 720 });
  const rule = (y) => `<div style="position:absolute;left:0;width:480px;top:${y + shift.y}px;border-top:1px solid #e88"></div>`;
  const label = (x, y, text) =>
    `<div style="position:absolute;left:${x + shift.x}px;top:${y + shift.y}px;font:14px sans-serif;color:#d55">${text}</div>`;
  const rows = [];
  for (let y = 30; y <= 690; y += 30) rows.push(rule(y));
  await page.setContent(`<body style="margin:0;background:#fdfaf2;width:480px;height:720px;position:relative">
    ${rows.join('')}
    ${label(4, 34, '机器编号')}${label(300, 34, '发票号码')}${label(4, 64, '开票日期')}${label(300, 64, '收款员')}
    ${label(4, 94, '收款单位')}${label(4, 154, '税号')}${label(4, 184, '付款单位')}
    ${label(4, 274, '项目')}${label(200, 274, '数量')}${label(290, 274, '单价')}${label(400, 274, '金额')}
    ${label(250, 514, '合计(小写)')}${label(4, 544, '合计(大写)')}${label(4, 634, '税控码')}
    <div style="position:absolute;left:${shift.x}px;top:${shift.y}px;width:478px;height:718px;border:1px solid #d55"></div></body>`);
  await page.screenshot({ path: file });
  await page.close();
}

// Chromium's arguments, for a browser the tests start themselves.
export function chromiumArguments(dir) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(dir, 'profile')}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

export { findChromium };

// Starts the designer and resolves with its address once it printed it. env: variables added
// to the test's own.
export function startDesigner(args, env = {}) {
  const child = spawn(tool, ['design', ...args], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let output = '';
  let errors = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the designer printed no address: ${errors}`)), 15000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /designer: (http:\/\/\S+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(new URL(match[1]));
      }
    });
    child.stderr.on('data', (chunk) => { errors += chunk; });
    child.on('exit', (code) => reject(new Error(`the designer ended with ${code}: ${errors}`)));
  });
  // Ends it as Ctrl-C would; resolves with its exit status (0 when it stopped cleanly).
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.once('exit', (code) => resolve(code));
    child.kill('SIGTERM');
  });
  return { child, address, stop, errors: () => errors };
}

// lint's verdict on a file: its exit status and what it printed.
export function lint(file) {
  try {
    return { status: 0, output: execFileSync(tool, ['lint', file], { encoding: 'utf8' }) };
  } catch (error) {
    return { status: error.status, output: String(error.stdout) };
  }
}

// The GBK lines of a template, decoded, with their CR LF ends checked by the caller.
export function gbkLines(bytes) {
  return new TextDecoder('gbk').decode(bytes).split('\r\n');
}
