// invoice-print design in a real browser: a person's session (drag, panel edit, undo, redo,
// save) checked against the file, lint and the library's own picture; a save the library would
// not load; and requests that must be turned away without ending the server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { decodePng, inkBox } from './png.mjs';
import { drawBlankForm, gbkLines, launchBrowser, lint, sourceDir, startDesigner, temporaryDirectory } from './harness.mjs';

const example = path.join(sourceDir, 'examples', 'invoice-fixed.ini');
let dir;
let browser;
let formScan;

before(async () => {
  dir = temporaryDirectory();
  browser = await launchBrowser(dir);
  formScan = path.join(dir, 'blank-form.png');
  await drawBlankForm(browser, formScan);
});

after(async () => {
  await browser?.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// The template file, given lines of the example replaced: { lineIndex: newText }.
function writeTemplate(name, replace = {}) {
  const lines = fs.readFileSync(example, 'latin1').split('\r\n');
  for (const [index, text] of Object.entries(replace)) lines[index] = text;
  const file = path.join(dir, name);
  fs.writeFileSync(file, lines.join('\r\n'), 'latin1');
  return file;
}

// The index of the line "key = ..." in the section of the example.
function lineOf(section, key) {
  const lines = gbkLines(fs.readFileSync(example));
  const header = lines.indexOf(`[${section}]`);
  assert.notEqual(header, -1, `the example has [${section}]`);
  for (let i = header + 1; i < lines.length && !lines[i].startsWith('['); ++i) {
    if (lines[i].split('=')[0].trim() === key) return i;
  }
  throw new Error(`the example has no ${key} in [${section}]`);
}

async function openDesigner(args) {
  const designer = startDesigner(args);
  const url = await designer.address;
  const page = await browser.newPage();
  await page.goto(url.href);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return { designer, url, page };
}

async function waitForPosition(page, position) {
  await page.waitForFunction((p) => state.position === p, { timeout: 20000 }, position);
  await page.evaluate(() => state.queue);
}

async function previewImage(page) {
  const src = await page.$eval('#preview', (image) => image.getAttribute('src'));
  return decodePng(Buffer.from(src.split(',')[1], 'base64'));
}

async function setPanelValue(page, section, key, value) {
  await page.select('#section-select', section);
  const input = await page.waitForSelector(`#keys input[data-key="${key}"]`);
  await input.click({ clickCount: 3 });
  await input.type(value);
  await input.press('Tab');
}

describe('designer in the browser', { timeout: 120000 }, () => {
  test('a drag, a width in the panel, undo and redo, saved in place', async () => {
    // The payee is narrowed to 30 bytes so that it still fits the line three columns further right.
    const payeeWidth = lineOf('收款单位', '宽度');
    const file = writeTemplate('fitted.ini', { [payeeWidth]: '宽度 = 30'.replace('宽度', '\xbf\xed\xb6\xc8') });
    const original = fs.readFileSync(file);
    assert.equal(lint(file).status, 0, 'the fixture starts clean');
    const { designer, page } = await openDesigner([file, '--form', formScan, '--form-offset', '0,0', '--form-scale', '1']);
    try {
      const geometry = await page.evaluate(() => state.model.preview);
      const beforeImage = await previewImage(page);

      // Three columns right, one row down, by the mouse.
      const box = await page.$('.box[data-section="收款单位"]');
      const start = await box.boundingBox();
      await page.mouse.move(start.x + 15, start.y + 10);
      await page.mouse.down();
      await page.mouse.move(start.x + 15 + 3 * 10 + 2, start.y + 10 + 30 - 3, { steps: 8 });
      await page.mouse.up();
      await waitForPosition(page, 1);
      const moved = await (await page.$('.box[data-section="收款单位"]')).boundingBox();
      assert.deepEqual([moved.x - start.x, moved.y - start.y], [30, 30], 'the box snapped to 3 columns and 1 row');

      await setPanelValue(page, '合计小写', '宽度', '10');
      await waitForPosition(page, 2);
      await page.click('#undo');
      await page.waitForFunction(() => document.querySelector('#keys input[data-key="宽度"]').value === '12');
      await page.click('#redo');
      await page.waitForFunction(() => document.querySelector('#keys input[data-key="宽度"]').value === '10');
      await page.evaluate(() => state.queue);
      assert.equal(await page.evaluate(() => state.position), 2);

      // The library's own picture: the payee's ink moved by 3 columns and 1 row.
      const afterImage = await previewImage(page);
      const row = (n) => geometry.formTop + (n - 1) * geometry.lineSpacing;
      const column = (n) => geometry.lineLeft + n * geometry.unitsPerColumn;
      const inkBefore = inkBox(beforeImage, column(12), row(4), column(42), row(5));
      const inkAfter = inkBox(afterImage, column(15), row(5), column(45), row(6));
      assert.ok(inkBefore && inkAfter, 'the payee is printed before and after');
      assert.deepEqual([inkAfter.left - inkBefore.left, inkAfter.top - inkBefore.top], [30, 30]);
      assert.equal(inkBox(afterImage, column(12), row(4), column(42), row(5)), null, 'nothing is left at the old place');

      await page.select('#section-select', '收款单位');
      const screenshot = process.env.IP_SCREENSHOT || path.join(dir, 'designer.png');
      fs.mkdirSync(path.dirname(screenshot), { recursive: true });
      await page.screenshot({ path: screenshot, fullPage: false });

      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('saved'));

      // Exactly the three values changed, each in its own line, as a diff of the GBK text shows.
      let diff = '';
      try {
        execFileSync('diff', [path.join(dir, 'fitted.ini.bak'), file]);
      } catch (error) {
        diff = new TextDecoder('gbk').decode(error.stdout);
      }
      const payeeColumn = lineOf('收款单位', '列') + 1;
      const amountWidth = lineOf('合计小写', '宽度') + 1;
      assert.equal(diff,
        `${payeeColumn},${payeeColumn + 1}c${payeeColumn},${payeeColumn + 1}\n< 列 = 12\r\n< 行 = 4\r\n---\n` +
        `> 列 = 15\r\n> 行 = 5\r\n${amountWidth}c${amountWidth}\n< 宽度 = 12\r\n---\n> 宽度 = 10\r\n`);
      const saved = fs.readFileSync(file);
      const text = saved.toString('latin1');
      assert.equal(text.split('\r\n').length, text.split('\n').length, 'every line still ends in CR LF');
      assert.deepEqual(fs.readFileSync(`${file}.bak`), original, 'the .bak is the file as it was');
      assert.equal(lint(file).status, 0, 'lint is clean');
      assert.deepEqual(fs.readdirSync(dir).filter((name) => name.includes('.tmp-')), [], 'no temporary file is left');
    } finally {
      await page.close();
      await designer.stop();
    }
  });

  test('a template the library would not load is not saved, and the page says why', async () => {
    const file = writeTemplate('refused.ini');
    const original = fs.readFileSync(file);
    const { designer, page } = await openDesigner([file]);
    try {
      await setPanelValue(page, '项目明细', '最大打印行数', '0');
      await waitForPosition(page, 1);
      assert.match(await page.$eval('#preview-failure', (p) => p.textContent), /does not load/);
      const findings = await page.$$eval('#findings li.error', (items) => items.map((item) => item.textContent));
      assert.ok(findings.length > 0, 'lint names the error');

      // Selecting the message selects the field it is about.
      await page.select('#section-select', '发票属性');
      await page.click('#findings li.error');
      assert.equal(await page.$eval('#section-select', (s) => s.value), '项目明细');

      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('status').classList.contains('error'));
      assert.match(await page.$eval('#status', (s) => s.textContent), /not saved: the library does not load this template \(line \d+: .+\)/);
      assert.deepEqual(fs.readFileSync(file), original);
      assert.equal(fs.existsSync(`${file}.bak`), false);
    } finally {
      await page.close();
      await designer.stop();
    }
  });

  test('a box\'s corner sets its width and rows; the tabs show the summary layouts; Ctrl+Z undoes', async () => {
    const file = writeTemplate('resized.ini');
    const { designer, page } = await openDesigner([file]);
    try {
      const handle = await page.$('.box[data-section="合计小写"] .handle');
      const corner = await handle.boundingBox();
      await page.mouse.move(corner.x + 4, corner.y + 4);
      await page.mouse.down();
      await page.mouse.move(corner.x + 4 - 2 * 10, corner.y + 4 + 30, { steps: 6 });
      await page.mouse.up();
      await waitForPosition(page, 1);
      const amount = () => page.evaluate(() => Object.fromEntries(
        state.model.blocks[0].sections.find((s) => s.name === '合计小写').keys.map((k) => [k.name, k.value])));
      assert.deepEqual([(await amount())['宽度'], (await amount())['行数']], ['10', '2']);
      assert.equal(await page.$eval('#section-select', (s) => s.value), '合计小写', 'the held box is selected');

      await page.click('.tab[data-block="1"]');
      await page.waitForSelector('.box[data-section="单位名称"]');
      assert.equal(await page.evaluate(() => state.model.block), 1);
      assert.equal(await page.$('.box[data-section="合计小写"]'), null, 'the invoice\'s fields are not on the summary');

      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      await waitForPosition(page, 0);
      assert.deepEqual([(await amount())['宽度'], (await amount())['行数']], ['12', '1']);

      // A new change after an undo replaces what redo would have brought back.
      await page.click('.tab[data-block="0"]');
      await page.waitForSelector('.box[data-section="合计小写"]');
      await setPanelValue(page, '合计小写', '宽度', '11');
      await waitForPosition(page, 1);
      assert.deepEqual([(await amount())['宽度'], (await amount())['行数']], ['11', '1']);
      assert.equal(await page.$eval('#redo', (button) => button.disabled), true);
    } finally {
      await page.close();
      await designer.stop();
    }
  });
});

// One raw HTTP exchange; resolves with the status code (0 when the server only hung up).
function exchange(port, head, body = '') {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let answer = '';
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('no answer in 10 s')); }, 10000);
    socket.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const match = /^HTTP\/1\.[01] (\d{3})/.exec(answer);
      resolve(match ? Number(match[1]) : 0);
    });
    socket.write(head);
    if (body) socket.write(body);
  });
}

describe('requests the designer turns away', { timeout: 60000 }, () => {
  test('no token, a foreign Host, a huge body, malformed requests; the server still answers', async () => {
    const file = writeTemplate('guarded.ini');
    const designer = startDesigner([file]);
    try {
      const url = await designer.address;
      const port = Number(url.port);
      const token = url.searchParams.get('token');
      const host = `127.0.0.1:${port}`;
      const get = (target, hostHeader = host) => `GET ${target} HTTP/1.1\r\nHost: ${hostHeader}\r\nConnection: close\r\n\r\n`;
      const post = (target, body, headers = '') =>
        `POST ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n${headers}` +
        `Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`;
      const cases = [
        ['the page without the token', get('/'), '', 403],
        ['the page with a wrong token', get(`/?token=${'0'.repeat(32)}`), '', 403],
        ['an edit without the token', post('/api/compose', '{"edits":[]}'), '{"edits":[]}', 403],
        ['a foreign Host', get(`/?token=${token}`, `evil.example:${port}`), '', 403],
        ['no Host', `GET /?token=${token} HTTP/1.0\r\n\r\n`, '', 400],
        ['a body over the bound', post('/api/compose', 'x'.repeat(200000), `X-Design-Token: ${token}\r\n`),
         'x'.repeat(200000), 413],
        ['a body that is no JSON', post('/api/save', '{"edits":', `X-Design-Token: ${token}\r\n`), '{"edits":', 400],
        ['edits of the wrong shape', post('/api/save', '{"edits":[{"block":7}]}', `X-Design-Token: ${token}\r\n`),
         '{"edits":[{"block":7}]}', 400],
        ['a request line that is no HTTP', 'HELLO\r\n\r\n', '', 400],
      ];
      for (const [what, head, body, status] of cases) {
        assert.equal(await exchange(port, head, body), status, what);
      }
      assert.equal(await exchange(port, get(`/?token=${token}`)), 200, 'the designer still answers');
      assert.equal(await exchange(port, post('/api/compose', '{"edits":[]}', `X-Design-Token: ${token}\r\n`),
                                  '{"edits":[]}'), 200);
      assert.equal(await designer.stop(), 0, 'it ends cleanly on SIGTERM (and, in the sanitizer build, without a leak)');
    } finally {
      await designer.stop();
    }
  });
});
