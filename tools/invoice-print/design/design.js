// The designer's page. It holds the person's edits as (block, section, key) -> value against the
// template the server read, keeps them in an undo history, and after every change asks the
// server to compose the page again: the picture, the sections' values and lint's findings all
// come from the server, so the page never guesses how the library lays the form out. The scan
// of the blank form is the page's own layer under the picture, moved and scaled here and kept
// by the server beside the template.
'use strict';

const texts = {
  zh: {
    tabInvoice: '发票', tabRoll: '按发票卷汇总', tabPeriod: '按期间汇总',
    zoomIn: '放大', zoomOut: '缩小', zoomInKey: 'Ctrl + =', zoomOutKey: 'Ctrl + -',
    scanMove: '移动底图', scanScale: '底图比例',
    undo: '撤销', redo: '重做', undoKey: 'Ctrl+Z', redoKey: 'Ctrl+Y', save: '保存',
    section: '栏目', messages: '打印机提示', lint: '模板检查',
    keyboardHelp: '方向键: 移动选中的栏目一列或一行; Shift+方向键: 改变宽度和行数; Delete: 清除选中的命令行.',
    preview: '按库排出的页面', absent: '(无)', line: (n) => `第 ${n} 行`, file: '文件',
    error: '错误', warning: '警告', clean: '没有问题',
    changed: (n) => `已改 ${n} 项, 未保存`, noChanges: '没有改动',
    saved: (w) => (w ? `已保存, ${w} 个警告` : '已保存'), nothingToSave: '没有要保存的改动',
    notSaved: (r) => `未保存: ${r}`, refused: (r) => `改动未被接受: ${r}`,
    notLoaded: (line, text) => `未保存: 库不能载入这个模板${line ? ` (第 ${line} 行: ${text})` : ''}`,
    changedOnDisk: '未保存: 模板在设计器读入后被别的程序改过; 请重新启动设计器',
    noPicture: (r) => `没有图片: ${r}`, answered: (s) => `设计器回答 ${s}`,
    scanKept: '底图位置已保存', scanNotKept: (r) => `底图位置未保存: ${r}`,
    kind: { text: '文字', int: '整数', byte: '字节', uint16: '整数', order: '顺序', command: '命令' },
    keyLine: (k, n) => `${k}, 第 ${n} 行`,
    unsaved: '有未保存的改动',
  },
  en: {
    tabInvoice: 'Invoice', tabRoll: 'Summary by roll', tabPeriod: 'Summary by period',
    zoomIn: 'Zoom in', zoomOut: 'Zoom out', zoomInKey: 'Ctrl + =', zoomOutKey: 'Ctrl + -',
    scanMove: 'Move the scan', scanScale: 'Scan scale',
    undo: 'Undo', redo: 'Redo', undoKey: 'Ctrl+Z', redoKey: 'Ctrl+Y', save: 'Save',
    section: 'Section', messages: 'Printer messages', lint: 'Lint',
    keyboardHelp: 'Arrows: move the selected field by a column or a line; Shift+arrows: change its width and rows; Delete: clear the selected command row.',
    preview: 'the page as the library composes it', absent: '(absent)', line: (n) => `line ${n}`, file: 'file',
    error: 'error', warning: 'warning', clean: 'no findings',
    changed: (n) => `${n} value${n === 1 ? '' : 's'} changed, not saved`, noChanges: 'no changes',
    saved: (w) => (w ? `saved, ${w} warning${w === 1 ? '' : 's'}` : 'saved'), nothingToSave: 'nothing to save',
    notSaved: (r) => r, refused: (r) => r,
    notLoaded: (line, text) => `not saved: the library does not load this template${line ? ` (line ${line}: ${text})` : ''}`,
    changedOnDisk: 'not saved: the template was changed by another program since the designer read it; start the designer again',
    noPicture: (r) => `No picture: ${r}`, answered: (s) => `the designer answered ${s}`,
    scanKept: 'scan placement kept', scanNotKept: (r) => `scan placement not kept: ${r}`,
    kind: { text: 'text', int: 'int', byte: 'byte', uint16: 'uint16', order: 'order', command: 'command' },
    keyLine: (k, n) => `${k}, line ${n}`,
    unsaved: 'unsaved changes',
  },
};

// The choice is kept in the page's storage, and in a cookie as well: storage belongs to one
// address and port, a cookie to the host, so a designer started again on another port keeps it.
const languageKey = 'invoice-print-design-language';
function storedLanguage() {
  const kept = localStorage.getItem(languageKey);
  if (kept) return kept;
  const cookie = document.cookie.split('; ').find((entry) => entry.startsWith(`${languageKey}=`));
  return cookie ? cookie.slice(languageKey.length + 1) : 'zh';
}
let language = storedLanguage() === 'en' ? 'en' : 'zh';
const t = (name, ...args) => {
  const entry = texts[language][name];
  return typeof entry === 'function' ? entry(...args) : entry;
};

const zoomSteps = [0.5, 0.67, 0.8, 1, 1.25, 1.5, 2, 3];

const state = {
  block: 0,
  base: null,        // the server's answer for the unedited template, for telling edits apart
  model: null,       // the server's answer for the current edits
  history: [new Map()],
  position: 0,
  selected: null,    // the selected section's name in the current block
  selectedKey: null, // the selected key row of the panel, for Delete on a command row
  queue: Promise.resolve(),
  zoom: 1,
  scan: null,        // { present, x, y, scale }: where the page lays the scan
  movingScan: false,
  dropAt: null,      // performance.now() of the last drop, until its picture is shown
  previewMillis: [], // from each drop to its new picture
  status: null,      // [name, ...args] of the status line, redrawn in the other language
};

const $ = (id) => document.getElementById(id);
const editKey = (block, section, key) => `${block}\u0001${section}\u0001${key}`;
const currentEdits = () => state.history[state.position];

function editList(edits) {
  return [...edits].map(([id, value]) => {
    const [block, section, key] = id.split('\u0001');
    return { block: Number(block), section, key, value };
  });
}

// The page's requests carry the cookie the address was exchanged for, never the token.
async function request(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  let answer = {};
  try { answer = await response.json(); } catch (e) { answer = {}; }
  if (!answer.reason && response.status !== 200) answer.reason = t('answered', response.status);
  return { status: response.status, body: answer };
}

function showStatus(isError, name, ...args) {
  state.status = [isError, name, ...args];
  const status = $('status');
  status.textContent = t(name, ...args);
  status.className = isError ? 'error' : '';
}

// Requests run one after another, so a quick series of drags is composed in order.
function enqueue(work) {
  state.queue = state.queue.then(work).catch((error) => showStatus(true, 'refused', String(error)));
  return state.queue;
}

function sectionOf(model, block, name) {
  return model.blocks[block].sections.find((section) => section.name === name);
}

function valueOf(section, key) {
  const entry = section.keys.find((k) => k.name === key);
  return entry ? entry.value : '';
}

function number(section, key) {
  const value = parseInt(valueOf(section, key), 10);
  return Number.isFinite(value) ? value : 0;
}

function showChanges() {
  const size = currentEdits().size;
  if (size === 0) showStatus(false, 'noChanges');
  else showStatus(false, 'changed', size);
}

// Sets values of one section. An edit back to the value the file holds is no edit at all.
function change(block, sectionName, values) {
  return enqueue(async () => {
    const next = new Map(currentEdits());
    const baseSection = sectionOf(state.base, block, sectionName);
    for (const [key, value] of Object.entries(values)) {
      const baseEntry = baseSection && baseSection.keys.find((k) => k.name === key);
      if (baseEntry && baseEntry.present && baseEntry.value === String(value)) {
        next.delete(editKey(block, sectionName, key));
      } else {
        next.set(editKey(block, sectionName, key), String(value));
      }
    }
    const answer = await request('/api/compose', { block: state.block, edits: editList(next) });
    if (answer.status !== 200) {
      state.dropAt = null;
      showStatus(true, 'refused', answer.body.reason);
      render();
      return;
    }
    state.history = state.history.slice(0, state.position + 1);
    state.history.push(next);
    state.position += 1;
    state.model = answer.body;
    showChanges();
    render();
  });
}

function recompose() {
  return enqueue(async () => {
    const answer = await request('/api/compose', { block: state.block, edits: editList(currentEdits()) });
    if (answer.status !== 200) {
      showStatus(true, 'refused', answer.body.reason);
      return;
    }
    state.model = answer.body;
    render();
  });
}

function moveInHistory(step) {
  const target = state.position + step;
  if (target < 0 || target >= state.history.length) return;
  state.position = target;
  showChanges();
  recompose();
}

async function start() {
  const answer = await request('/api/compose', { block: 0, edits: [] });
  if (answer.status !== 200) {
    showStatus(true, 'refused', answer.body.reason);
    return;
  }
  state.base = answer.body;
  state.model = answer.body;
  state.scan = { ...answer.body.scan };
  render();
  document.body.dataset.ready = 'true';
}

function save() {
  return enqueue(async () => {
    const answer = await request('/api/save', { edits: editList(currentEdits()) });
    if (answer.status === 422 && Array.isArray(answer.body.errors)) {
      const first = answer.body.errors[0];
      showStatus(true, 'notLoaded', first && first.line, first && first.text);
      return;
    }
    if (answer.status === 409) {
      showStatus(true, 'changedOnDisk');
      return;
    }
    if (answer.status !== 200) {
      showStatus(true, 'notSaved', answer.body.reason);
      return;
    }
    // The file now holds the edits: they become the base and the history starts again.
    const fresh = await request('/api/compose', { block: state.block, edits: [] });
    state.base = fresh.body;
    state.model = fresh.body;
    state.history = [new Map()];
    state.position = 0;
    if (answer.body.changed) showStatus(false, 'saved', answer.body.warnings);
    else showStatus(false, 'nothingToSave');
    render();
  });
}

function keepScan() {
  const { x, y, scale } = state.scan;
  return enqueue(async () => {
    const answer = await request('/api/scan', { x, y, scale });
    if (answer.status !== 200) showStatus(true, 'scanNotKept', answer.body.reason);
    else showStatus(false, 'scanKept');
  });
}

// A field's box on one copy: where the template puts it, in the picture's pixels.
function boxGeometry(section, preview, formTop) {
  const column = preview.unitsPerColumn * preview.pixelsPerUnit;
  const pitch = preview.lineSpacing * preview.pixelsPerUnit;
  let row = number(section, '行');
  let rows = number(section, '行数');
  let width = number(section, '宽度');
  if (section.role === 'details') {
    // The row is the one before the first item line; the four columns and three blanks.
    row += 1;
    rows = number(section, '最大打印行数');
    width = number(section, '商名称宽度') + number(section, '数量宽度') + number(section, '单价宽度') +
            number(section, '金额宽度') + 3;
  }
  return {
    left: preview.lineLeft + number(section, '列') * column,
    top: formTop + (row - 1) * pitch,
    width: Math.max(width, 1) * column,
    height: Math.max(rows, 1) * pitch,
    column, pitch,
  };
}

function isPlaced(section) {
  return section.present && (section.role === 'element' || section.role === 'details') &&
         !(number(section, '列') === 0 && number(section, '行') === 0);
}

function formTops(preview) {
  return preview.copyTops && preview.copyTops.length ? preview.copyTops : [preview.formTop];
}

// The scan under every copy, cut off where the copy's paper ends, as the printer's paper does.
function renderScans() {
  const scans = $('scans');
  scans.textContent = '';
  const preview = state.model.preview;
  $('scan-tools').hidden = !state.scan || !state.scan.present;
  $('sheet').classList.toggle('with-scan', Boolean(state.scan && state.scan.present));
  if (!state.scan || !state.scan.present || !preview.png) return;
  const tops = formTops(preview);
  tops.forEach((top, index) => {
    const clip = document.createElement('div');
    clip.className = 'scan-clip';
    const height = (preview.copyHeights && preview.copyHeights[index]) || preview.height - top;
    Object.assign(clip.style, { top: `${top}px`, height: `${height}px` });
    const image = document.createElement('img');
    image.className = 'scan';
    image.src = 'scan.png';
    image.alt = '';
    image.draggable = false;
    clip.append(image);
    scans.append(clip);
  });
  placeScans();
}

function placeScans() {
  const preview = state.model.preview;
  const unit = preview.pixelsPerUnit;
  for (const image of document.querySelectorAll('#scans .scan')) {
    const size = () => {
      image.style.width = `${image.naturalWidth * state.scan.scale * unit}px`;
    };
    image.style.left = `${preview.lineLeft + state.scan.x * unit}px`;
    image.style.top = `${state.scan.y * unit}px`;
    if (image.complete) size(); else image.addEventListener('load', size, { once: true });
  }
  $('scan-scale').value = String(state.scan.scale);
}

function caption(section) {
  return valueOf(section, '标题') || section.name;
}

function renderBoxes() {
  const boxes = $('boxes');
  boxes.textContent = '';
  const preview = state.model.preview;
  if (!preview.png) return;
  const findingSections = new Set(state.model.findings.filter((f) => f.block === state.block).map((f) => f.section));
  formTops(preview).forEach((formTop, copy) => {
    for (const section of state.model.blocks[state.block].sections) {
      if (!isPlaced(section)) continue;
      const g = boxGeometry(section, preview, formTop);
      const box = document.createElement('div');
      box.className = 'box' + (section.name === state.selected ? ' selected' : '') +
                      (findingSections.has(section.name) ? ' finding' : '');
      box.dataset.section = section.name;
      box.dataset.copy = String(copy);
      box.title = section.name === caption(section) ? section.name : `${section.name}: ${caption(section)}`;
      Object.assign(box.style, { left: `${g.left}px`, top: `${g.top}px`, width: `${g.width}px`, height: `${g.height}px` });
      // The caption stays inside its own box, so it can never cover another one.
      const label = document.createElement('span');
      label.className = 'caption';
      label.textContent = caption(section);
      const handle = document.createElement('div');
      handle.className = 'handle';
      box.append(label, handle);
      attachDrag(box, section, g, false);
      attachDrag(handle, section, g, true);
      boxes.append(box);
    }
  });
}

// The boxes of one section on every copy: a drag of one moves its twins with it.
function twins(name) {
  return [...document.querySelectorAll('.box')].filter((box) => box.dataset.section === name);
}

function selectBox(name) {
  state.selected = name;
  state.selectedKey = null;
  for (const other of document.querySelectorAll('.box')) other.classList.toggle('selected', other.dataset.section === name);
  renderPanel();
  renderFindings();
}

// New values after moving a field by whole columns and rows, or changing its size.
function moved(section, steps) {
  const details = section.role === 'details';
  const values = {};
  if (steps.x !== 0) values['列'] = Math.max(number(section, '列') + steps.x, 0);
  if (steps.y !== 0) values['行'] = Math.max(number(section, '行') + steps.y, details ? 0 : 1);
  return values;
}

function resized(section, steps) {
  const details = section.role === 'details';
  const widthKey = details ? '商名称宽度' : '宽度';
  const rowsKey = details ? '最大打印行数' : '行数';
  const values = {};
  if (steps.x !== 0) values[widthKey] = Math.max(number(section, widthKey) + steps.x, details ? 0 : 1);
  if (steps.y !== 0) values[rowsKey] = Math.max(number(section, rowsKey) + steps.y, 1);
  return values;
}

// Dragging moves a box by whole byte columns and rows; dragging its corner changes its width
// in bytes and its row budget. The change is sent when the pointer is let go.
function attachDrag(element, section, g, resizing) {
  element.addEventListener('pointerdown', (event) => {
    if (state.movingScan) return;
    event.stopPropagation();
    event.preventDefault();
    // The boxes are not rebuilt while one is held, or the drag would lose its element.
    selectBox(section.name);
    const group = twins(section.name).map((twin) => ({
      twin, left: parseFloat(twin.style.left), top: parseFloat(twin.style.top),
    }));
    const start = { x: event.clientX, y: event.clientY };
    let steps = { x: 0, y: 0 };
    element.setPointerCapture(event.pointerId);
    const move = (e) => {
      steps = { x: Math.round((e.clientX - start.x) / state.zoom / g.column),
                y: Math.round((e.clientY - start.y) / state.zoom / g.pitch) };
      for (const { twin, left, top } of group) {
        if (resizing) {
          twin.style.width = `${Math.max(g.width + steps.x * g.column, g.column)}px`;
          twin.style.height = `${Math.max(g.height + steps.y * g.pitch, g.pitch)}px`;
        } else {
          twin.style.left = `${left + steps.x * g.column}px`;
          twin.style.top = `${top + steps.y * g.pitch}px`;
        }
      }
    };
    const up = () => {
      element.removeEventListener('pointermove', move);
      element.removeEventListener('pointerup', up);
      element.removeEventListener('pointercancel', up);
      if (steps.x === 0 && steps.y === 0) return;
      state.dropAt = performance.now();
      change(state.block, section.name, resizing ? resized(section, steps) : moved(section, steps));
    };
    element.addEventListener('pointermove', move);
    element.addEventListener('pointerup', up);
    element.addEventListener('pointercancel', up);
    // The keys act on the held box, not on a field of the panel that had the focus.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  });
}

// Dragging the scan: by the motion unit, kept beside the template when let go.
function attachScanDrag() {
  $('sheet').addEventListener('pointerdown', (event) => {
    if (!state.movingScan || !state.scan || !state.scan.present) return;
    event.preventDefault();
    const unit = state.model.preview.pixelsPerUnit;
    const from = { x: state.scan.x, y: state.scan.y, cx: event.clientX, cy: event.clientY };
    const sheet = $('sheet');
    sheet.setPointerCapture(event.pointerId);
    const move = (e) => {
      state.scan.x = from.x + Math.round((e.clientX - from.cx) / state.zoom / unit);
      state.scan.y = from.y + Math.round((e.clientY - from.cy) / state.zoom / unit);
      placeScans();
    };
    const up = () => {
      sheet.removeEventListener('pointermove', move);
      sheet.removeEventListener('pointerup', up);
      sheet.removeEventListener('pointercancel', up);
      if (state.scan.x !== from.x || state.scan.y !== from.y) keepScan();
    };
    sheet.addEventListener('pointermove', move);
    sheet.addEventListener('pointerup', up);
    sheet.addEventListener('pointercancel', up);
  });
}

function select(name) {
  state.selected = name;
  state.selectedKey = null;
  render();
}

function renderPanel() {
  const sections = state.model.blocks[state.block].sections;
  if (!state.selected || !sections.some((s) => s.name === state.selected)) state.selected = sections[0].name;
  const choose = $('section-select');
  choose.textContent = '';
  for (const section of sections) {
    const option = document.createElement('option');
    option.value = section.name;
    option.textContent = section.present ? `[${section.name}]` : `[${section.name}] ${t('absent')}`;
    option.selected = section.name === state.selected;
    choose.append(option);
  }
  const section = sectionOf(state.model, state.block, state.selected);
  const body = $('keys').tBodies[0];
  body.textContent = '';
  for (const key of section.keys) {
    const row = body.insertRow();
    row.dataset.key = key.name;
    if (key.name === state.selectedKey) row.classList.add('selected');
    const name = row.insertCell();
    name.textContent = key.name;
    name.addEventListener('click', () => {
      state.selectedKey = key.name;
      for (const other of body.rows) other.classList.toggle('selected', other === row);
    });
    const input = document.createElement('input');
    input.dataset.key = key.name;
    input.value = key.value;
    const kind = t('kind')[key.kind] || key.kind;
    input.title = key.line ? t('keyLine', kind, key.line) : kind;
    if (!key.present) {
      input.classList.add('absent');
      input.placeholder = t('absent');
    }
    if (currentEdits().has(editKey(state.block, section.name, key.name))) input.classList.add('edited');
    input.addEventListener('focus', () => { state.selectedKey = key.name; });
    input.addEventListener('change', () => change(state.block, section.name, { [key.name]: input.value }));
    row.insertCell().append(input);
  }
}

function renderFindings() {
  const list = $('findings');
  list.textContent = '';
  if (state.model.findings.length === 0) {
    const item = document.createElement('li');
    item.className = 'clean';
    item.textContent = t('clean');
    list.append(item);
  }
  // lint's own words, as the tool prints them; the page adds where and how grave.
  for (const finding of state.model.findings) {
    const item = document.createElement('li');
    item.className = finding.error ? 'error' : 'warning';
    if (finding.block === state.block && finding.section === state.selected) item.classList.add('selected');
    item.textContent = `${finding.line ? t('line', finding.line) : t('file')}: ${t(finding.error ? 'error' : 'warning')}: ${finding.text}`;
    item.addEventListener('click', () => {
      if (finding.section === undefined) return;
      state.selected = finding.section;
      if (finding.block !== state.block) switchBlock(finding.block);
      else render();
    });
    list.append(item);
  }
  const messages = $('messages');
  messages.textContent = '';
  for (const text of state.model.preview.messages) {
    const item = document.createElement('li');
    item.textContent = text;
    messages.append(item);
  }
}

function render() {
  if (!state.model) return;
  const preview = state.model.preview;
  const image = $('preview');
  if (preview.png) {
    if (image.getAttribute('src') !== preview.png) image.src = preview.png;
    else shown();
    image.width = preview.width;
    image.height = preview.height;
  } else {
    shown();
  }
  $('preview-failure').textContent = preview.png ? '' : t('noPicture', preview.failure);
  for (const tab of document.querySelectorAll('.tab')) {
    tab.classList.toggle('active', Number(tab.dataset.block) === state.block);
  }
  $('undo').disabled = state.position === 0;
  $('redo').disabled = state.position >= state.history.length - 1;
  renderPanel();
  renderScans();
  renderBoxes();
  renderFindings();
}

// The picture of the last drop is on the screen: how long it took, for the browser test.
function shown() {
  if (state.dropAt === null) return;
  state.previewMillis.push(performance.now() - state.dropAt);
  state.dropAt = null;
}

function switchBlock(block) {
  state.block = block;
  if (!state.model.blocks[block].sections.some((s) => s.name === state.selected)) state.selected = null;
  recompose();
}

function setZoom(step) {
  const index = zoomSteps.indexOf(state.zoom);
  const next = zoomSteps[Math.min(Math.max(index + step, 0), zoomSteps.length - 1)];
  state.zoom = next;
  $('sheet').style.transform = next === 1 ? '' : `scale(${next})`;
  $('zoom-in').disabled = next === zoomSteps[zoomSteps.length - 1];
  $('zoom-out').disabled = next === zoomSteps[0];
}

function applyLanguage() {
  document.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = t(element.dataset.text);
  for (const element of document.querySelectorAll('[data-title]')) element.title = t(element.dataset.title);
  $('preview').alt = t('preview');
  $('language').value = language;
  if (state.status) showStatus(...state.status);
  render();
}

// Arrows move the selected field by a column or a line, Shift+arrows change its size, Delete
// clears the selected row of a command section; Ctrl+Z / Ctrl+Y undo and redo, Ctrl+= / Ctrl+-
// zoom.
function onKey(e) {
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
  const key = e.key.toLowerCase();
  if (e.ctrlKey || e.metaKey) {
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); moveInHistory(-1); }
    if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); moveInHistory(1); }
    if (key === '=' || key === '+') { e.preventDefault(); setZoom(1); }
    if (key === '-') { e.preventDefault(); setZoom(-1); }
    return;
  }
  if (!state.model || !state.selected) return;
  const section = sectionOf(state.model, state.block, state.selected);
  if (!section) return;
  const arrows = { arrowleft: [-1, 0], arrowright: [1, 0], arrowup: [0, -1], arrowdown: [0, 1] };
  if (arrows[key] && isPlaced(section)) {
    e.preventDefault();
    const steps = { x: arrows[key][0], y: arrows[key][1] };
    const values = e.shiftKey ? resized(section, steps) : moved(section, steps);
    if (Object.keys(values).length === 0) return;
    state.dropAt = performance.now();
    change(state.block, section.name, values);
  } else if (key === 'delete' && section.role === 'commands' && state.selectedKey &&
             valueOf(section, state.selectedKey) !== '') {
    e.preventDefault();
    change(state.block, section.name, { [state.selectedKey]: '' });
  }
}

document.addEventListener('DOMContentLoaded', () => {
  for (const tab of document.querySelectorAll('.tab')) {
    tab.addEventListener('click', () => switchBlock(Number(tab.dataset.block)));
  }
  $('undo').addEventListener('click', () => moveInHistory(-1));
  $('redo').addEventListener('click', () => moveInHistory(1));
  $('save').addEventListener('click', save);
  $('zoom-in').addEventListener('click', () => setZoom(1));
  $('zoom-out').addEventListener('click', () => setZoom(-1));
  $('section-select').addEventListener('change', (e) => select(e.target.value));
  $('language').addEventListener('change', (e) => {
    language = e.target.value === 'en' ? 'en' : 'zh';
    localStorage.setItem(languageKey, language);
    document.cookie = `${languageKey}=${language}; path=/; max-age=31536000; SameSite=Strict`;
    applyLanguage();
  });
  $('scan-move').addEventListener('click', () => {
    state.movingScan = !state.movingScan;
    $('scan-move').setAttribute('aria-pressed', String(state.movingScan));
    $('sheet').classList.toggle('moving-scan', state.movingScan);
  });
  $('scan-scale').addEventListener('change', (e) => {
    const scale = Number(e.target.value);
    if (!state.scan || !(scale > 0)) return;
    state.scan.scale = scale;
    placeScans();
    keepScan();
  });
  $('preview').addEventListener('load', shown);
  attachScanDrag();
  document.addEventListener('keydown', onKey);
  // Leaving or closing the page with edits not saved asks first.
  window.addEventListener('beforeunload', (e) => {
    if (currentEdits().size === 0) return;
    e.preventDefault();
    e.returnValue = t('unsaved');
  });
  applyLanguage();
  start();
});
