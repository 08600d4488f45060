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
import puppeteer from 'puppeteer-core';
import { chromiumArguments, drawBlankForm, findChromium, gbkLines, launchBrowser, lint, sourceDir, startDesigner,
         temporaryDirectory } from './harness.mjs';

const example = path.join(sourceDir, 'examples', 'invoice-fixed.ini');
let dir;
let browser;
let formScan;
let shiftedScan;  // the form lies 20 units right and 10 down on the scanner's glass

before(async () => {
  dir = temporaryDirectory();
  browser = await launchBrowser(dir);
  formScan = path.join(dir, 'blank-form.png');
  await drawBlankForm(browser, formScan);
  shiftedScan = path.join(dir, 'shifted-form.png');
  await drawBlankForm(browser, shiftedScan, { x: 20, y: 10 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10 });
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
  // Every request the page makes after the address, with its headers, for the token's absence.
  page.requestsMade = [];
  page.on('request', (request) => page.requestsMade.push(`${request.url()} ${JSON.stringify(request.headers())}`));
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

describe('designer in the browser', { timeout: 180000 }, () => {
  test('in Chinese: the scan and the payee dragged, nudged and resized by the keys, undone, saved, started again', async () => {
    // The payee is narrowed to 30 bytes so that it still fits the line four columns further right.
    const payeeWidth = lineOf('收款单位', '宽度');
    const file = writeTemplate('fitted.ini', { [payeeWidth]: '宽度 = 30'.replace('宽度', '\xbf\xed\xb6\xc8') });
    const original = fs.readFileSync(file);
    const { designer, url, page } = await openDesigner([file, '--form', shiftedScan]);
    const times = [];
    try {
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN');
      assert.deepEqual(await page.$$eval('#actions button', (buttons) => buttons.map((b) => b.textContent)),
                       ['缩小', '放大', '移动底图', '撤销', '重做', '保存']);
      assert.equal(new URL(page.url()).search, '', 'the address bar holds no token');
      const token = url.searchParams.get('token');
      const history = await (await page.createCDPSession()).send('Page.getNavigationHistory');
      assert.deepEqual(history.entries.filter((entry) => entry.url.includes(token)), [], 'nor does the history');
      const geometry = await page.evaluate(() => state.model.preview);
      assert.equal(geometry.copyTops.length, 3, 'the example prints three copies');
      const payees = () => page.$$eval('.box[data-section="收款单位"]', (boxes) => boxes.map((box) => {
        const r = box.getBoundingClientRect();
        return [r.x, r.y];
      }));
      const shown = await payees();
      assert.equal(shown.length, 3, 'a payee box on every copy');
      assert.deepEqual(shown.map(([, y]) => y - shown[0][1]), geometry.copyTops.map((top) => top - geometry.copyTops[0]));
      // Every caption lies inside its own box, so none covers another.
      const outside = await page.$$eval('.box', (boxes) => boxes.filter((box) => {
        const b = box.getBoundingClientRect();
        const c = box.querySelector('.caption').getBoundingClientRect();
        return c.left < b.left || c.top < b.top || c.right > b.right + 0.5 || c.bottom > b.bottom + 0.5;
      }).length);
      assert.equal(outside, 0);
      assert.match(await page.$eval('.box[data-section="收款单位"]', (box) => box.title), /^收款单位/, 'the name on hover');

      // The scan: moved 20 units left and 10 up by hand so its form meets the page, scaled and
      // scaled back, and kept beside the template each time.
      await page.click('#scan-move');
      const sheet = await (await page.$('#preview')).boundingBox();
      await page.mouse.move(sheet.x + 200, sheet.y + 200);
      await page.mouse.down();
      await page.mouse.move(sheet.x + 180, sheet.y + 190, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction(() => document.getElementById('status').textContent === '底图位置已保存');
      const side = `${file}.design.json`;
      const kept = async () => (fs.existsSync(side) ? JSON.parse(fs.readFileSync(side, 'utf8')) : null);
      const scanBox = () => page.$eval('#scans .scan', (image) => [image.style.left, image.style.top, image.naturalWidth,
                                                                   parseFloat(image.style.width)]);
      for (const value of [1.5, 1]) {
        const scale = await page.$('#scan-scale');
        await scale.click({ clickCount: 3 });
        await scale.type(String(value));
        await scale.press('Tab');
        for (let i = 0; i < 100 && (await kept())?.scale !== value; ++i) await new Promise((r) => setTimeout(r, 50));
        assert.deepEqual(await kept(), { form: shiftedScan, x: -20, y: -10, scale: value });
        const [left, top, natural, width] = await scanBox();
        assert.deepEqual([left, top, width], [`${geometry.lineLeft - 20}px`, '-10px', natural * value]);
      }
      await page.click('#scan-move');

      // The payee on the second copy: three columns right and one row down by the mouse; its
      // twins on the other copies move with it.
      const box = (await page.$$('.box[data-section="收款单位"]'))[1];
      await box.scrollIntoView();
      const before = await payees();
      const start = await box.boundingBox();
      await page.mouse.move(start.x + 15, start.y + 10);
      await page.mouse.down();
      await page.mouse.move(start.x + 15 + 3 * 10 + 2, start.y + 10 + 30 - 3, { steps: 8 });
      await page.mouse.up();
      await waitForPosition(page, 1);
      const afterDrag = await payees();
      assert.deepEqual(afterDrag.map(([x, y], i) => [x - before[i][0], y - before[i][1]]), [[30, 30], [30, 30], [30, 30]]);

      // One more column by the arrow key, one more row of room by Shift+Down.
      await page.keyboard.press('ArrowRight');
      await waitForPosition(page, 2);
      await page.keyboard.down('Shift');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.up('Shift');
      await waitForPosition(page, 3);
      const payee = () => page.evaluate(() => Object.fromEntries(
        state.model.blocks[0].sections.find((s) => s.name === '收款单位').keys.map((k) => [k.name, k.value])));
      assert.deepEqual([(await payee())['列'], (await payee())['行'], (await payee())['行数']], ['16', '5', '3']);

      // A corner drag on the amount, undone.
      const handle = await page.$('.box[data-section="合计小写"] .handle');
      const corner = await handle.boundingBox();
      await page.mouse.move(corner.x + 4, corner.y + 4);
      await page.mouse.down();
      await page.mouse.move(corner.x + 4 - 2 * 10, corner.y + 4, { steps: 6 });
      await page.mouse.up();
      await waitForPosition(page, 4);
      await page.click('#undo');
      await waitForPosition(page, 3);
      times.push(...await page.evaluate(() => state.previewMillis));
      assert.equal(times.length, 4, 'a picture after each drag and key');
      assert.match(await page.$eval('#status', (s) => s.textContent), /^已改 3 项, 未保存$/);

      // The library's own picture: the payee's ink four columns right and one row down.
      const afterImage = await previewImage(page);
      const row = (n) => geometry.formTop + (n - 1) * geometry.lineSpacing;
      const column = (n) => geometry.lineLeft + n * geometry.unitsPerColumn;
      assert.ok(inkBox(afterImage, column(16), row(5), column(46), row(6)), 'the payee is printed at its new place');
      assert.equal(inkBox(afterImage, column(12), row(4), column(16), row(5)), null, 'nothing is left at the old place');

      // Leaving with unsaved changes asks first.
      const asked = new Promise((resolve) => {
        page.once('dialog', async (dialog) => {
          resolve(dialog.type());
          await dialog.dismiss();
        });
        setTimeout(() => resolve('no dialog in 10 s'), 10000);
      });
      await page.close({ runBeforeUnload: true });
      assert.equal(await asked, 'beforeunload');
      assert.equal(page.isClosed(), false, 'the page stays when the person stays');

      await page.evaluate(() => window.scrollTo(0, 0));
      const screenshot = process.env.IP_SCREENSHOT || path.join(dir, 'designer.png');
      fs.mkdirSync(path.dirname(screenshot), { recursive: true });
      await page.screenshot({ path: screenshot, fullPage: false });

      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('已保存'));

      // Exactly the three values changed, each in its own line, as a diff of the GBK text shows.
      let diff = '';
      try {
        execFileSync('diff', [path.join(dir, 'fitted.ini.bak'), file]);
      } catch (error) {
        diff = new TextDecoder('gbk').decode(error.stdout);
      }
      const payeeColumn = lineOf('收款单位', '列') + 1;
      assert.equal(diff, `${payeeColumn},${payeeColumn + 2}c${payeeColumn},${payeeColumn + 2}\n` +
        '< 列 = 12\r\n< 行 = 4\r\n< 行数 = 2\r\n---\n> 列 = 16\r\n> 行 = 5\r\n> 行数 = 3\r\n');
      const text = fs.readFileSync(file).toString('latin1');
      assert.equal(text.split('\r\n').length, text.split('\n').length, 'every line still ends in CR LF');
      assert.deepEqual(fs.readFileSync(`${file}.bak`), original, 'the .bak is the file as it was');
      assert.deepEqual(fs.readdirSync(dir).filter((name) => name.includes('.tmp-')), [], 'no temporary file is left');

      const holding = page.requestsMade.slice(1).filter((made) => made.includes(token));
      assert.deepEqual(holding, [], 'no request after the address holds the token');
      assert.ok(page.requestsMade.length > 10, 'the page made its requests');

      // Saved: leaving asks nothing now.
      let askedAgain = false;
      page.once('dialog', async (dialog) => { askedAgain = true; await dialog.dismiss(); });
      await page.close({ runBeforeUnload: true });
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(askedAgain, false);
    } finally {
      if (!page.isClosed()) await page.close();
      await designer.stop();
    }
    // Each drop's new picture, from the drop to the picture on the screen.
    console.log(`# preview after a drop: ${times.map((t) => `${t.toFixed(0)} ms`).join(', ')} ` +
                `(median ${[...times].sort((a, b) => a - b)[Math.floor(times.length / 2)].toFixed(0)} ms)`);

    // Started again on the same folder, without naming the scan: the scan, where it was put, and
    // the saved values are back.
    const again = await openDesigner([file]);
    try {
      assert.deepEqual(await again.page.evaluate(() => state.scan), { present: true, x: -20, y: -10, scale: 1 });
      const payee = await again.page.evaluate(() => Object.fromEntries(
        state.base.blocks[0].sections.find((s) => s.name === '收款单位').keys.map((k) => [k.name, k.value])));
      assert.deepEqual([payee['列'], payee['行'], payee['行数']], ['16', '5', '3']);
      assert.equal(await again.page.$$eval('#scans .scan', (images) => images.length), 3, 'the scan under every copy');
    } finally {
      await again.page.close();
      await again.designer.stop();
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
      assert.match(await page.$eval('#status', (s) => s.textContent), /^未保存: 库不能载入这个模板 \(第 \d+ 行: .+\)$/);
      assert.deepEqual(fs.readFileSync(file), original);
      assert.equal(fs.existsSync(`${file}.bak`), false);

      // Another program changes the file; a loadable edit is then not saved over that change.
      const theirs = Buffer.concat([original, Buffer.from('; edited elsewhere\r\n')]);
      fs.writeFileSync(file, theirs);
      await setPanelValue(page, '项目明细', '最大打印行数', '6');
      await waitForPosition(page, 2);
      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('别的程序'));
      assert.equal(await page.$eval('#status', (s) => s.textContent), '未保存: 模板在设计器读入后被别的程序改过; 请重新启动设计器');
      assert.deepEqual(fs.readFileSync(file), theirs);
    } finally {
      await page.close();
      await designer.stop();
    }
  });

  test('zoomed in, a box\'s corner sets its width and rows; the tabs; Ctrl+Z undoes; Delete clears a command row', async () => {
    const file = writeTemplate('resized.ini');
    const { designer, page } = await openDesigner([file]);
    try {
      // At 125 %, three columns are 37.5 pixels on the screen.
      await page.click('#zoom-in');
      assert.equal(await page.$eval('#sheet', (sheet) => sheet.style.transform), 'scale(1.25)');
      const handle = await page.$('.box[data-section="合计小写"] .handle');
      await handle.scrollIntoView();
      const corner = await handle.boundingBox();
      await page.mouse.move(corner.x + 4, corner.y + 4);
      await page.mouse.down();
      await page.mouse.move(corner.x + 4 - 3 * 12.5, corner.y + 4 + 37.5, { steps: 6 });
      await page.mouse.up();
      await waitForPosition(page, 1);
      const amount = () => page.evaluate(() => Object.fromEntries(
        state.model.blocks[0].sections.find((s) => s.name === '合计小写').keys.map((k) => [k.name, k.value])));
      assert.deepEqual([(await amount())['宽度'], (await amount())['行数']], ['9', '2']);
      assert.equal(await page.$eval('#section-select', (s) => s.value), '合计小写', 'the held box is selected');
      await page.click('#zoom-out');
      assert.equal(await page.$eval('#sheet', (sheet) => sheet.style.transform), '');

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

      // The first command row, chosen by its name and cleared with Delete.
      await page.select('#section-select', '命令');
      await page.click('#keys tr[data-key="第1条"] td');
      await page.keyboard.press('Delete');
      await waitForPosition(page, 2);
      assert.equal(await page.$eval('#keys input[data-key="第1条"]', (input) => input.value), '');
      assert.equal(await page.$eval('#keys input[data-key="第2条"]', (input) => input.value), '19,1B 45 00');
    } finally {
      await page.close();
      await designer.stop();
    }
  });

  test('English is a choice the page remembers, also for a designer started again on another port', async () => {
    const file = writeTemplate('english.ini');
    let opened = await openDesigner([file]);
    try {
      await opened.page.select('#language', 'en');
      assert.equal(await opened.page.$eval('#save', (b) => b.textContent), 'Save');
      assert.equal(await opened.page.evaluate(() => document.documentElement.lang), 'en');
      await opened.page.reload();
      await opened.page.waitForSelector('body[data-ready="true"]');
      assert.equal(await opened.page.$eval('#save', (b) => b.textContent), 'Save');
      assert.equal(await opened.page.$eval('#findings li', (li) => li.textContent), 'no findings');
    } finally {
      await opened.page.close();
      await opened.designer.stop();
    }
    opened = await openDesigner([file]);
    try {
      assert.equal(await opened.page.$eval('#save', (b) => b.textContent), 'Save');
      await opened.page.select('#language', 'zh');
      assert.equal(await opened.page.$eval('#save', (b) => b.textContent), '保存');
      assert.equal(await opened.page.$eval('#findings li', (li) => li.textContent), '没有问题');
    } finally {
      await opened.page.close();
      await opened.designer.stop();
    }
  });
});

// One raw HTTP exchange; resolves with the status code (0 when the server only hung up) and the
// milliseconds it took.
function exchange(port, head, body = '', limit = 10000) {
  return new Promise((resolve, reject) => {
    const began = Date.now();
    const socket = net.connect(port, '127.0.0.1');
    let answer = '';
    const timer = setTimeout(() => { socket.destroy(); reject(new Error(`no answer in ${limit} ms`)); }, limit);
    socket.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const match = /^HTTP\/1\.[01] (\d{3})/.exec(answer);
      resolve({ status: match ? Number(match[1]) : 0, millis: Date.now() - began, answer });
    });
    socket.write(head);
    if (body) socket.write(body);
  });
}

// Connections that send a byte of their head now and then, and never finish it.
function trickle(port, count, text = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ') {
  const sockets = [];
  for (let i = 0; i < count; ++i) {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    let at = 0;
    const timer = setInterval(() => { if (!socket.destroyed) socket.write(text[at++ % text.length]); }, 200);
    socket.on('close', () => clearInterval(timer));
    sockets.push(socket);
  }
  return () => sockets.forEach((socket) => socket.destroy());
}

function idle(port, count) {
  const sockets = [];
  for (let i = 0; i < count; ++i) {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    sockets.push(socket);
  }
  return { sockets, end: () => sockets.forEach((socket) => socket.destroy()) };
}

async function guardedDesigner(name, args = [], env = {}) {
  const file = typeof name === 'string' ? writeTemplate(name) : name.file;
  const designer = startDesigner([file, ...args], env);
  const url = await designer.address;
  const port = Number(url.port);
  const token = url.searchParams.get('token');
  const host = `127.0.0.1:${port}`;
  const get = (target, hostHeader = `Host: ${host}\r\n`) => `GET ${target} HTTP/1.1\r\n${hostHeader}Connection: close\r\n\r\n`;
  const post = (target, body, headers = `X-Design-Token: ${token}\r\n`) =>
    `POST ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n${headers}` +
    `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  return { file, designer, port, token, host, get, post };
}

const edit = (section, key, value) => JSON.stringify({ edits: [{ block: 0, section, key, value }] });

describe('requests the designer turns away', { timeout: 120000 }, () => {
  test('no token, a foreign or second Host, bad bodies, values that change the structure; each answered at once', async () => {
    const { designer, port, token, host, get, post } = await guardedDesigner('guarded.ini');
    try {
      const cases = [
        // [what, request, status, bound in ms]
        ['the page without the token', get('/'), 403, 5000],
        ['the page with a wrong token', get(`/?token=${'0'.repeat(32)}`), 403, 5000],
        ['a one-time code never given out', get(`/?code=${'0'.repeat(32)}`), 403, 5000],
        ['an edit without the token', post('/api/compose', '{"edits":[]}', ''), 403, 5000],
        ['a token in the address of a request', post(`/api/compose?token=${token}`, '{"edits":[]}', ''), 403, 5000],
        ['a foreign Host', get(`/?token=${token}`, `Host: evil.example:${port}\r\n`), 403, 5000],
        ['a second Host', get(`/?token=${token}`, `Host: ${host}\r\nHost: evil.example:${port}\r\n`), 400, 5000],
        ['no Host', `GET /?token=${token} HTTP/1.0\r\n\r\n`, 400, 5000],
        ['a body over the bound', post('/api/compose', 'x'.repeat(200000)), 413, 5000],
        ['Content-Length: -1', `POST /api/compose HTTP/1.1\r\nHost: ${host}\r\nX-Design-Token: ${token}\r\n` +
         'Content-Length: -1\r\n\r\n', 400, 5000],
        ['chunks over the bound', `POST /api/compose HTTP/1.1\r\nHost: ${host}\r\nX-Design-Token: ${token}\r\n` +
         `Transfer-Encoding: chunked\r\n\r\n${'8000\r\n' + 'x'.repeat(0x8000) + '\r\n'}`.repeat(1) +
         `${'8000\r\n' + 'x'.repeat(0x8000) + '\r\n'}${'1\r\nx\r\n'}`, 413, 5000],
        ['a body that is no JSON', post('/api/save', '{"edits":'), 400, 5000],
        ['edits of the wrong shape', post('/api/save', '{"edits":[{"block":7}]}'), 400, 5000],
        ['a request line that is no HTTP', 'HELLO\r\n\r\n', 400, 5000],
        ['a value holding the block marker', post('/api/save', edit('收款单位', '标题', 'a+++end')), 422, 10000],
        ['a key holding the block marker', post('/api/save', edit('收款单位', '+++end', '1')), 422, 10000],
        ['a section holding the block marker', post('/api/save', edit('+++end', '列', '1')), 422, 10000],
        ['a value holding ESC', post('/api/save', edit('收款单位', '标题', 'a\u001bE')), 422, 10000],
        ['a value holding VT', post('/api/save', edit('收款单位', '标题', 'a\u000bb')), 422, 10000],
        ['a value holding FF', post('/api/save', edit('收款单位', '标题', 'a\u000cb')), 422, 10000],
        ['a section name holding ESC', post('/api/save', edit('收款\u001b单位', '列', '1')), 422, 10000],
        ['a value with blanks around it', post('/api/save', edit('收款单位', '标题', ' a ')), 422, 10000],
      ];
      for (const [what, request, status, bound] of cases) {
        const answer = await exchange(port, request);
        assert.equal(answer.status, status, what);
        assert.ok(answer.millis < bound, `${what}: answered in ${answer.millis} ms`);
      }
      // A chunked body within the bound is read like any other.
      const chunked = await exchange(port, `POST /api/compose HTTP/1.1\r\nHost: ${host}\r\nX-Design-Token: ${token}\r\n` +
        'Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n' +
        '5\r\n{"edi\r\n7\r\nts":[]}\r\n0\r\n\r\n');
      assert.equal(chunked.status, 200);
      // A client that waits for "100 Continue" before its body is told so once, and answered.
      const continued = await new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1');
        const body = '{"edits":[]}';
        let answer = '';
        const timer = setTimeout(() => { socket.destroy(); reject(new Error('no answer in 5 s')); }, 5000);
        socket.on('data', (chunk) => {
          answer += chunk.toString('latin1');
          if (answer === 'HTTP/1.1 100 Continue\r\n\r\n') socket.write(body);
        });
        socket.on('close', () => { clearTimeout(timer); resolve(answer); });
        socket.write(`POST /api/compose HTTP/1.1\r\nHost: ${host}\r\nX-Design-Token: ${token}\r\nConnection: close\r\n` +
                     `Expect: 100-continue\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`);
      });
      assert.match(continued, /^HTTP\/1\.1 100 Continue\r\n\r\nHTTP\/1\.1 200 OK\r\n/);

      // The token is exchanged for a cookie scripts cannot read, and the address loses it.
      const exchanged = await exchange(port, get(`/?token=${token}`));
      assert.equal(exchanged.status, 200);
      assert.match(exchanged.answer, /<meta http-equiv="refresh" content="0;url=\/">/);
      const cookie = /\r\nSet-Cookie: (design-\d+=[0-9a-f]{32}); Path=\/; HttpOnly; SameSite=Strict\r\n/.exec(exchanged.answer);
      assert.ok(cookie, exchanged.answer);
      assert.equal(cookie[1].includes(token), false, 'the cookie is not the token');
      assert.equal((await exchange(port, post('/api/compose', '{"edits":[]}', `Cookie: ${cookie[1]}\r\n`))).status, 200);
      assert.equal((await exchange(port, post('/api/compose', '{"edits":[]}', `Cookie: design-1=${cookie[1].split('=')[1]}\r\n`))).status,
                   403, 'another designer\'s cookie name');
      assert.equal((await exchange(port, post('/api/compose', '{"edits":[]}'))).status, 200, 'the designer still answers');
      assert.equal(await designer.stop(), 0, 'it ends cleanly on SIGTERM (and, in the sanitizer build, without a leak)');
    } finally {
      await designer.stop();
    }
  });

  test('trickling heads and idle connections hold no worker; SIGTERM ends it at once while a client trickles', async () => {
    const { designer, port, post } = await guardedDesigner('stalled.ini');
    try {
      const stopTrickle = trickle(port, 14);
      const flood = idle(port, 200);
      await new Promise((r) => setTimeout(r, 500));
      for (let i = 0; i < 3; ++i) {
        const answer = await exchange(port, post('/api/compose', '{"edits":[]}'));
        assert.equal(answer.status, 200, 'the person is served');
        assert.ok(answer.millis < 10000, `served in ${answer.millis} ms beside 14 trickling and 200 idle connections`);
      }
      // The server closes what does not send its request in time (5 s), idle or trickling.
      const closed = await Promise.race([
        Promise.all(flood.sockets.map((socket) => new Promise((r) => socket.once('close', r)))).then(() => true),
        new Promise((r) => setTimeout(() => r(false), 30000)),
      ]);
      assert.equal(closed, true, 'idle connections are closed by the server');
      flood.end();
      const began = Date.now();
      designer.child.kill('SIGTERM');
      const code = await new Promise((r) => designer.child.once('exit', r));
      stopTrickle();
      assert.equal(code, 0);
      const ended = Date.now() - began;
      console.log(`# ended ${ended} ms after SIGTERM while 14 clients trickled`);
      assert.ok(ended < 5000, `ended ${ended} ms after SIGTERM`);
    } finally {
      await designer.stop();
    }
  });

  test('a symlinked template is saved through to its target; save, edit, save; a second start on the same folder', async () => {
    const target = writeTemplate('real.ini');
    const link = path.join(dir, 'linked.ini');
    fs.symlinkSync('real.ini', link);
    let guarded = await guardedDesigner({ file: link });
    try {
      const first = await exchange(guarded.port, guarded.post('/api/save', edit('收款单位', '列', '13')));
      assert.equal(first.status, 200, first.answer);
      const second = await exchange(guarded.port, guarded.post('/api/save', edit('收款单位', '列', '14')));
      assert.equal(second.status, 200, `a second save in one session: ${second.answer}`);
      assert.equal(fs.lstatSync(link).isSymbolicLink(), true, 'the link stays a link');
      assert.match(fs.readFileSync(target, 'latin1'), /\r\n\xc1\xd0 = 14\r\n/);
      assert.match(fs.readFileSync(`${target}.bak`, 'latin1'), /\r\n\xc1\xd0 = 13\r\n/);
      assert.equal(fs.existsSync(`${link}.bak`), false, 'the backup stands beside the real file');
    } finally {
      await guarded.designer.stop();
    }
    guarded = await guardedDesigner({ file: link });
    try {
      const third = await exchange(guarded.port, guarded.post('/api/save', edit('收款单位', '列', '15')));
      assert.equal(third.status, 200, third.answer);
      assert.match(fs.readFileSync(target, 'latin1'), /\r\n\xc1\xd0 = 15\r\n/);
    } finally {
      await guarded.designer.stop();
    }
  });

  test('what a killed designer left is cleaned at the next start', async () => {
    const tmp = fs.mkdtempSync(path.join(dir, 'tmpdir-'));
    const file = writeTemplate('killed.ini');
    const victim = startDesigner([file], { TMPDIR: tmp });
    await victim.address;
    const pid = victim.child.pid;
    const work = fs.readdirSync(tmp).filter((name) => name.startsWith(`invoice-print-design-${pid}-`));
    assert.equal(work.length, 1, 'its working folder');
    fs.writeFileSync(`${file}.tmp-${pid}-abcdef`, 'half a save');
    victim.child.kill('SIGKILL');
    await new Promise((r) => victim.child.once('exit', r));
    assert.equal(fs.existsSync(path.join(tmp, work[0])), true, 'a kill leaves it');

    const next = startDesigner([file], { TMPDIR: tmp });
    try {
      await next.address;
      assert.deepEqual(fs.readdirSync(tmp).filter((name) => !name.startsWith(`invoice-print-design-${next.child.pid}-`)), []);
      assert.equal(fs.existsSync(`${file}.tmp-${pid}-abcdef`), false);
      assert.match(next.errors(), /removed .*killed\.ini\.tmp-\d+-abcdef, left by a designer that was stopped/);
    } finally {
      await next.stop();
    }
  });
});

// --open: the address reaches the browser through a private file, so no process's arguments
// hold the token or the one-time code. The stand-in xdg-open records what it was given and starts
// chromium on exactly that.
describe('opening the browser', { timeout: 60000 }, () => {
  test('--open puts neither the token nor a code in any process\'s arguments', async () => {
    const bin = fs.mkdtempSync(path.join(dir, 'bin-'));
    const record = path.join(bin, 'arguments');
    const profile = fs.mkdtempSync(path.join(dir, 'open-profile-'));
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh
printf '%s\\n' "$@" > '${record}'
echo $$ > '${path.join(bin, 'pid')}'
cp "\${1#file://}" '${path.join(bin, 'open-copy.html')}'
exec '${findChromium()}' ${chromiumArguments(profile).map((a) => `'${a}'`).join(' ')} --remote-debugging-port=0 "$@" \\
  > '${path.join(bin, 'chromium.log')}' 2>&1
`, { mode: 0o755 });
    const file = writeTemplate('opened.ini');
    const designer = startDesigner([file, '--open'], { PATH: `${bin}:${process.env.PATH}` });
    let opened;
    try {
      const url = await designer.address;
      const token = url.searchParams.get('token');
      for (let i = 0; i < 200 && !fs.existsSync(path.join(profile, 'profile', 'DevToolsActivePort')); ++i) {
        await new Promise((r) => setTimeout(r, 50));
      }
      const given = fs.readFileSync(record, 'utf8').trim();
      assert.match(given, /^file:\/\/\/.+\/open\.html$/, 'xdg-open is given a file');
      const port = fs.readFileSync(path.join(profile, 'profile', 'DevToolsActivePort'), 'utf8').split('\n')[0];
      opened = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}` });
      let page;
      for (let i = 0; i < 200 && !page; ++i) {
        for (const candidate of await opened.pages()) {
          if (candidate.url().startsWith(`http://127.0.0.1:${url.port}/`)) page = candidate;
        }
        if (!page) await new Promise((r) => setTimeout(r, 50));
      }
      assert.ok(page, 'the browser reached the designer');
      await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
      assert.equal(page.url(), `http://127.0.0.1:${url.port}/`, 'the address bar holds neither token nor code');
      assert.equal(fs.existsSync(new URL(given).pathname), false, 'the hand-over page is gone once used');
      const handedOver = fs.readFileSync(path.join(bin, 'open-copy.html'), 'utf8');
      const code = /\?code=([0-9a-f]{32})"/.exec(handedOver);
      assert.ok(code, handedOver);
      assert.equal(handedOver.includes(token), false, 'the page holds a code, not the token');
      const again = await exchange(Number(url.port), `GET /?code=${code[1]} HTTP/1.1\r\nHost: 127.0.0.1:${url.port}\r\n` +
                                   'Connection: close\r\n\r\n');
      assert.equal(again.status, 403, 'the code opens the designer once');

      // Every process's arguments, this machine's whole list.
      const holders = [];
      for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        let args = '';
        try { args = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1'); } catch (e) { continue; }
        if (args.includes(token) || /code=[0-9a-f]{32}/.test(args)) holders.push(args.replace(/\0/g, ' '));
      }
      assert.deepEqual(holders, []);
      assert.equal(await page.evaluate(() => document.cookie.includes('design-')), false, 'scripts cannot read the cookie');
    } finally {
      await opened?.close();
      // The browser the stand-in started is gone before its profile is removed: waited for by
      // its id, and ended that way when it does not go (or the test never reached it).
      const pid = fs.existsSync(path.join(bin, 'pid')) ? Number(fs.readFileSync(path.join(bin, 'pid'), 'utf8')) : 0;
      const alive = () => { try { process.kill(pid, 0); return true; } catch (e) { return false; } };
      for (let i = 0; pid > 0 && alive() && i < 100; ++i) await new Promise((r) => setTimeout(r, 50));
      if (pid > 0 && alive()) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* already ended */ } }
      await designer.stop();
    }
  });
});
