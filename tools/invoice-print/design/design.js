// The designer's page. It holds the person's edits as (block, section, key) -> value against the
// template the server read, keeps them in an undo history, and after every change asks the
// server to compose the page again: the picture, the sections' values and lint's findings all
// come from the server, so the page never guesses how the library lays the form out.
'use strict';

const state = {
  block: 0,
  base: null,        // the server's answer for the unedited template, for telling edits apart
  model: null,       // the server's answer for the current edits
  history: [new Map()],
  position: 0,
  selected: null,    // the selected section's name in the current block
  queue: Promise.resolve(),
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

async function request(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  let answer = {};
  try { answer = await response.json(); } catch (e) { answer = { reason: `the designer answered ${response.status}` }; }
  return { status: response.status, body: answer };
}

function showStatus(text, isError) {
  const status = $('status');
  status.textContent = text;
  status.className = isError ? 'error' : '';
}

// Requests run one after another, so a quick series of drags is composed in order.
function enqueue(work) {
  state.queue = state.queue.then(work).catch((error) => showStatus(String(error), true));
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
      showStatus(answer.body.reason || `refused (${answer.status})`, true);
      render();
      return;
    }
    state.history = state.history.slice(0, state.position + 1);
    state.history.push(next);
    state.position += 1;
    state.model = answer.body;
    showStatus(`${next.size} value${next.size === 1 ? '' : 's'} changed, not saved`, false);
    render();
  });
}

function recompose() {
  return enqueue(async () => {
    const answer = await request('/api/compose', { block: state.block, edits: editList(currentEdits()) });
    if (answer.status !== 200) {
      showStatus(answer.body.reason || `refused (${answer.status})`, true);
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
  const size = currentEdits().size;
  showStatus(size === 0 ? 'no changes' : `${size} value${size === 1 ? '' : 's'} changed, not saved`, false);
  recompose();
}

async function start() {
  const answer = await request('/api/compose', { block: 0, edits: [] });
  if (answer.status !== 200) {
    showStatus(answer.body.reason || `refused (${answer.status})`, true);
    return;
  }
  state.base = answer.body;
  state.model = answer.body;
  render();
  document.body.dataset.ready = 'true';
}

function save() {
  return enqueue(async () => {
    const answer = await request('/api/save', { edits: editList(currentEdits()) });
    if (answer.status !== 200) {
      showStatus(answer.body.reason || `not saved (${answer.status})`, true);
      return;
    }
    // The file now holds the edits: they become the base and the history starts again.
    const fresh = await request('/api/compose', { block: state.block, edits: [] });
    state.base = fresh.body;
    state.model = fresh.body;
    state.history = [new Map()];
    state.position = 0;
    const warnings = answer.body.warnings;
    showStatus(answer.body.changed ? `saved${warnings ? `, ${warnings} warning${warnings === 1 ? '' : 's'}` : ''}`
                                   : 'nothing to save', false);
    render();
  });
}

// A field's box: where the template puts it, in the picture's pixels.
function boxGeometry(section, preview) {
  const column = preview.unitsPerColumn * preview.pixelsPerUnit;
  const pitch = preview.lineSpacing * preview.pixelsPerUnit;
  let col = number(section, '列');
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
    left: preview.lineLeft + col * column,
    top: preview.formTop + (row - 1) * pitch,
    width: Math.max(width, 1) * column,
    height: Math.max(rows, 1) * pitch,
    column, pitch,
  };
}

function isPlaced(section) {
  return section.present && (section.role === 'element' || section.role === 'details') &&
         !(number(section, '列') === 0 && number(section, '行') === 0);
}

function renderBoxes() {
  const boxes = $('boxes');
  boxes.textContent = '';
  const preview = state.model.preview;
  if (!preview.png) return;
  const findingSections = new Set(state.model.findings.filter((f) => f.block === state.block).map((f) => f.section));
  for (const section of state.model.blocks[state.block].sections) {
    if (!isPlaced(section)) continue;
    const g = boxGeometry(section, preview);
    const box = document.createElement('div');
    box.className = 'box' + (section.name === state.selected ? ' selected' : '') +
                    (findingSections.has(section.name) ? ' finding' : '');
    box.dataset.section = section.name;
    Object.assign(box.style, { left: `${g.left}px`, top: `${g.top}px`, width: `${g.width}px`, height: `${g.height}px` });
    const caption = document.createElement('span');
    caption.className = 'caption';
    caption.textContent = valueOf(section, '标题') || section.name;
    const handle = document.createElement('div');
    handle.className = 'handle';
    box.append(caption, handle);
    attachDrag(box, section, g, false);
    attachDrag(handle, section, g, true);
    boxes.append(box);
  }
}

// Dragging moves a box by whole byte columns and rows; dragging its corner changes its width
// in bytes and its row budget. The change is sent when the pointer is let go.
function attachDrag(element, section, g, resizing) {
  element.addEventListener('pointerdown', (event) => {
    event.stopPropagation();
    event.preventDefault();
    const box = resizing ? element.parentElement : element;
    // The boxes are not rebuilt while one is held, or the drag would lose its element.
    state.selected = section.name;
    for (const other of document.querySelectorAll('.box')) other.classList.toggle('selected', other === box);
    renderPanel();
    renderFindings();
    const start = { x: event.clientX, y: event.clientY };
    let steps = { x: 0, y: 0 };
    element.setPointerCapture(event.pointerId);
    const move = (e) => {
      steps = { x: Math.round((e.clientX - start.x) / g.column), y: Math.round((e.clientY - start.y) / g.pitch) };
      if (resizing) {
        box.style.width = `${Math.max(g.width + steps.x * g.column, g.column)}px`;
        box.style.height = `${Math.max(g.height + steps.y * g.pitch, g.pitch)}px`;
      } else {
        box.style.left = `${g.left + steps.x * g.column}px`;
        box.style.top = `${g.top + steps.y * g.pitch}px`;
      }
    };
    const up = () => {
      element.removeEventListener('pointermove', move);
      element.removeEventListener('pointerup', up);
      element.removeEventListener('pointercancel', up);
      if (steps.x === 0 && steps.y === 0) return;
      const details = section.role === 'details';
      if (resizing) {
        const widthKey = details ? '商名称宽度' : '宽度';
        const rowsKey = details ? '最大打印行数' : '行数';
        const values = {};
        if (steps.x !== 0) values[widthKey] = Math.max(number(section, widthKey) + steps.x, details ? 0 : 1);
        if (steps.y !== 0) values[rowsKey] = Math.max(number(section, rowsKey) + steps.y, 1);
        change(state.block, section.name, values);
      } else {
        const values = {};
        if (steps.x !== 0) values['列'] = Math.max(number(section, '列') + steps.x, 0);
        if (steps.y !== 0) values['行'] = Math.max(number(section, '行') + steps.y, details ? 0 : 1);
        change(state.block, section.name, values);
      }
    };
    element.addEventListener('pointermove', move);
    element.addEventListener('pointerup', up);
    element.addEventListener('pointercancel', up);
  });
}

function select(name) {
  state.selected = name;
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
    option.textContent = section.present ? `[${section.name}]` : `[${section.name}] (absent)`;
    option.selected = section.name === state.selected;
    choose.append(option);
  }
  const section = sectionOf(state.model, state.block, state.selected);
  const body = $('keys').tBodies[0];
  body.textContent = '';
  for (const key of section.keys) {
    const row = body.insertRow();
    row.insertCell().textContent = key.name;
    const input = document.createElement('input');
    input.dataset.key = key.name;
    input.value = key.value;
    input.title = key.kind + (key.line ? `, line ${key.line}` : '');
    if (!key.present) {
      input.classList.add('absent');
      input.placeholder = '(absent)';
    }
    if (currentEdits().has(editKey(state.block, section.name, key.name))) input.classList.add('edited');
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
    item.textContent = 'no findings';
    list.append(item);
  }
  for (const finding of state.model.findings) {
    const item = document.createElement('li');
    item.className = finding.error ? 'error' : 'warning';
    if (finding.block === state.block && finding.section === state.selected) item.classList.add('selected');
    item.textContent = `${finding.line ? `line ${finding.line}` : 'file'}: ${finding.error ? 'error' : 'warning'}: ${finding.text}`;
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
    image.width = preview.width;
    image.height = preview.height;
  }
  $('preview-failure').textContent = preview.png ? '' : `No picture: ${preview.failure}`;
  for (const tab of document.querySelectorAll('.tab')) {
    tab.classList.toggle('active', Number(tab.dataset.block) === state.block);
  }
  $('undo').disabled = state.position === 0;
  $('redo').disabled = state.position >= state.history.length - 1;
  renderPanel();
  renderBoxes();
  renderFindings();
}

function switchBlock(block) {
  state.block = block;
  if (!state.model.blocks[block].sections.some((s) => s.name === state.selected)) state.selected = null;
  recompose();
}

document.addEventListener('DOMContentLoaded', () => {
  for (const tab of document.querySelectorAll('.tab')) {
    tab.addEventListener('click', () => switchBlock(Number(tab.dataset.block)));
  }
  $('undo').addEventListener('click', () => moveInHistory(-1));
  $('redo').addEventListener('click', () => moveInHistory(1));
  $('save').addEventListener('click', save);
  $('section-select').addEventListener('change', (e) => select(e.target.value));
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement || !(e.ctrlKey || e.metaKey)) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); moveInHistory(-1); }
    if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); moveInHistory(1); }
  });
  start();
});
