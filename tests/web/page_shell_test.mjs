// The page around the show in headless Chromium: each damaged copy of the site says what is
// wrong in one line; the start card shows the intro's picture, the load and the way to start;
// the picture is enlarged sharply on device pixels and the player's bar lies over its foot
// only while the pointer moves;
// after one visit the page plays with the server gone; the end offers a replay.
//   node page_shell_test.mjs SITE_DIR NATIVE_BUILD_DIR WORK_DIR
// NPM_DIR names the folder holding node_modules/puppeteer-core. Prints the browser's process
// id as "browser pid N" so that a caller can end it if this script is killed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { check, closeBrowser, failed, canvasRgba, launchBrowser, readPng } from './support.mjs';

const [siteDir, nativeDir, workDir] = process.argv.slice(2);

// --- copies of the site, one folder each, on one server that can go away --------------------
const sites = path.join(workDir, 'sites');
function copySite(name, damage) {
  const dir = path.join(sites, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const f of fs.readdirSync(siteDir)) fs.copyFileSync(path.join(siteDir, f), path.join(dir, f));
  if (damage) damage(dir);
  return dir;
}
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                 '.webmanifest': 'application/manifest+json' };
let offline = false;
const server = http.createServer((request, response) => {
  if (offline) return request.socket.destroy();
  let file = path.join(sites, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(sites)) return request.socket.destroy();
  if (file.endsWith('/')) file += 'index.html';
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404, 'File not found');
      return response.end();
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length });
    if (!file.includes(path.sep + 'slow' + path.sep) || body.length < 100000) return response.end(body);
    // A slow line: the big files come in 32 KB pieces 25 ms apart.
    let at = 0;
    const piece = () => {
      if (at >= body.length) return response.end();
      response.write(body.subarray(at, at + 32768));
      at += 32768;
      setTimeout(piece, 25);
    };
    piece();
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = 'http://127.0.0.1:' + server.address().port + '/';

// --- the native side --------------------------------------------------------------------------
const pictureFrame = 500;
execFileSync(path.join(nativeDir, 'vexaline-capture'), ['--png', path.join(workDir, 'shell-png'), '--frames', String(pictureFrame)],
             { cwd: nativeDir, stdio: ['ignore', 'ignore', 'pipe'] });
const nativePicture = readPng(path.join(workDir, 'shell-png', 'frame-' + String(pictureFrame).padStart(6, '0') + '.png'));
const trace = fs.readFileSync(path.join(workDir, 'native-trace.csv'), 'utf8').trim().split('\n');
const lastFrame = Number(trace[trace.length - 1].split(',')[0]);

// The sharp enlargement along one axis, as the video's scaler makes it: the two source pixels
// each device pixel takes, and the second's weight.
function sharpTaps(length, source) {
  const factor = Math.max(1, Math.ceil(length / source)), enlarged = source * factor, taps = [];
  for (let i = 0; i < length; i++) {
    const u = Math.min(Math.max((i + 0.5) * enlarged / length - 0.5, 0), enlarged - 1), at = Math.floor(u);
    taps.push([Math.floor(at / factor), Math.floor(Math.min(at + 1, enlarged - 1) / factor), u - at]);
  }
  return taps;
}

// --- the browser ------------------------------------------------------------------------------
// BROWSER=firefox runs the same checks in Firefox (FIREFOX names it, default Debian's ESR).
const { browser, pid: browserPid } = await launchBrowser(process.env.BROWSER === 'firefox');
console.log('browser pid ' + browserPid);

async function newPage(viewport = { width: 800, height: 600 }, context = browser) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ deviceScaleFactor: 1, ...viewport });
  return { page, errors };
}
const waitFor = (page, predicate, arg, timeout = 120000) => page.waitForFunction(predicate, { timeout, polling: 50 }, arg);
const waitReady = (page) => waitFor(page, () => window.vexalineState && window.vexalineState.loaded &&
                                      /Click or press a key/.test(document.getElementById('hint').textContent));
// The device pixels of the picture's place on the view canvas.
async function placePixels(page) {
  const place = await page.evaluate(() => window.vexalineState.place);
  const { rgba } = await canvasRgba(page, 'view', { x: place.x, y: place.y, w: place.pw, h: place.ph });
  return { place, rgba };
}

try {
  copySite('ok');

  // Failures: each damaged copy of the site, or a browser without a part the show needs,
  // gives one line on the page that names what is wrong, and the same line in the console.
  const wasmSection = Buffer.from([0, 9, 5, ...Buffer.from('other'), 1, 2, 3]);  // a custom section
  const cases = [
    ['a damaged data package', 'bad-data', (d) => {
      const f = path.join(d, 'vexaline.data'), b = fs.readFileSync(f);
      for (let i = 1000; i < 1100; i++) b[i] ^= 0x55;
      fs.writeFileSync(f, b);
    }, '', null, /^vexaline: vexaline\.data is damaged/],
    ['a cut data package', 'short-data', (d) => fs.truncateSync(path.join(d, 'vexaline.data'), 100000), '', null,
     /^vexaline: vexaline\.data is damaged: 100000 bytes/],
    ['no wasm', 'no-wasm', (d) => fs.rmSync(path.join(d, 'vexaline.wasm')), '', null,
     /^vexaline: vexaline\.wasm could not be loaded \(404/],
    ['a wasm of another build', 'other-wasm', (d) => fs.appendFileSync(path.join(d, 'vexaline.wasm'), wasmSection), '', null,
     /^vexaline: vexaline\.wasm is not the one this page was built with/],
    ['no script', 'no-js', (d) => fs.rmSync(path.join(d, 'vexaline.js')), '', null,
     /^vexaline: vexaline\.js could not be loaded \(404/],
    ['a page opened as a file', 'file', null, '', null, /^vexaline: the page was opened as a file/],
    ['a test frame past the end', 'ok', null, '?test-frame=9000', 'click',
     new RegExp('^vexaline: test-frame=9000 lies past the end of the show \\(its last frame is ' + lastFrame + '\\)')],
    ['a fast-forward past the end', 'ok', null, '?fast-forward-to=9000', 'click',
     /^vexaline: fast-forward-to=9000 lies past the end of the show \(its last frame is \d+\)/],
    ['a test frame that is no number', 'ok', null, '?test-frame=abc', null, /^vexaline: test-frame=abc is not a display frame/],
    ['no WebAssembly', 'ok', null, '', () => { delete window.WebAssembly; }, /^vexaline: this browser runs no WebAssembly/],
    ['no AudioWorklet', 'ok', null, '', () => { delete window.AudioWorkletNode; }, /^vexaline: this browser offers no AudioWorklet/],
  ];
  for (const [what, name, damage, query, how, expected] of cases) {
    if (damage) copySite(name, damage);
    else if (name === 'file') copySite(name);
    const { page, errors } = await newPage();
    if (typeof how === 'function') await page.evaluateOnNewDocument(how);
    const target = name === 'file' ? 'file://' + path.join(sites, name, 'index.html') : base + name + '/' + query;
    await page.goto(target);
    if (how === 'click') {
      await waitReady(page);
      await page.click('#start');
    }
    await waitFor(page, () => document.getElementById('message').style.display === 'block', null, 60000).catch(() => {});
    const line = await page.evaluate(() => document.getElementById('message').textContent);
    const height = await page.evaluate(() => document.getElementById('message').getBoundingClientRect().height);
    check(expected.test(line) && height < 40 && errors.includes(line),
          'with ' + what + ' the page says in one line "' + line + '" (and so does the console)');
    await page.close();
  }

  // The start card: the intro's picture, the name, the load complete, the way to start; the
  // page's title, preview picture, icon and manifest.
  {
    const { page, errors } = await newPage();
    await page.goto(base + 'ok/');
    await waitReady(page);
    const card = await page.evaluate(async () => ({
      hint: document.getElementById('hint').textContent,
      name: document.querySelector('#card h1').textContent,
      bar: document.querySelector('#progress div').style.width,
      title: document.title,
      description: document.querySelector('meta[name=description]').content,
      og: document.querySelector('meta[property="og:image"]').content,
      icon: (await fetch(document.querySelector('link[rel=icon]').href)).headers.get('content-type'),
      manifest: (await (await fetch(document.querySelector('link[rel=manifest]').href)).json()).icons.length,
      poster: (await fetch(document.querySelector('meta[property="og:image"]').content)).ok,
    }));
    check(card.hint === 'Click or press a key to start (with sound)' && card.name === 'Vexaline' && card.bar === '100%',
          'the start card names the show, has loaded it all (' + card.bar + ') and says "' + card.hint + '"');
    check(card.title === 'Vexaline' && card.description.length > 20 && card.poster && card.icon === 'image/png' && card.manifest >= 3,
          'the page has a title, a description, a preview picture, a PNG icon and a manifest with ' + card.manifest + ' icons');
    // The poster is drawn: the intro's picture in the 4:3 place, its colours those of a
    // picture (not black, not one flat colour).
    const { place, rgba } = await placePixels(page);
    const colours = new Set();
    for (let i = 0; i < rgba.length; i += 4 * 97) colours.add(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
    check(Math.abs(place.pw * 3 - place.ph * 4) < 4 && place.pw > 700 && colours.size > 50, 'the poster fills the 4:3 place (' + place.pw + 'x' + place.ph +
          ', ' + colours.size + ' colours sampled)');
    check(errors.length === 0, 'no console error on the start card' + (errors.length ? ': ' + errors.join(' | ') : ''));
    await page.close();
  }

  // On a slow line the card shows how far the files have come.
  {
    copySite('slow');
    const { page } = await newPage();
    await page.goto(base + 'slow/');
    const seen = await waitFor(page, () => {
      const w = parseFloat(document.querySelector('#progress div').style.width);
      return w > 5 && w < 95 && document.getElementById('hint').textContent.startsWith('Loading') ? w : 0;
    }).then((h) => h.jsonValue());
    await waitReady(page);
    check(seen > 5 && seen < 95, 'on a slow line the card shows the load coming in (seen at ' + seen.toFixed(0) + ' %) before it says to start');
    await page.close();
  }

  // Sharp at any size: every device pixel of the picture is the video scaler's blend of at
  // most two source pixels across and two down. Pixels inside a source pixel are exact; on an
  // edge the browser's bilinear weights come in sixteenths, so a blend may be off by two.
  for (const [width, height, ratio] of [[800, 600, 1], [1000, 700, 1], [700, 500, 1.5]]) {
    const { page } = await newPage({ width, height, deviceScaleFactor: ratio });
    await page.goto(base + 'ok/?test-frame=' + pictureFrame);
    await waitReady(page);
    await page.click('#start');
    await waitFor(page, () => window.vexalineState.ended);
    const { place, rgba } = await placePixels(page);
    const columns = sharpTaps(place.pw, nativePicture.width), rows = sharpTaps(place.ph, nativePicture.height);
    let wrong = 0, where = '';
    for (let y = 0; y < place.ph; y++) {
      const [r0, r1, wy] = rows[y];
      for (let x = 0; x < place.pw; x++) {
        const [c0, c1, wx] = columns[x];
        for (let k = 0; k < 3; k++) {
          const at = (r, c) => nativePicture.rgb[(r * nativePicture.width + c) * 3 + k];
          const corners = [at(r0, c0), at(r0, c1), at(r1, c0), at(r1, c1)];
          const want = (corners[0] * (1 - wx) + corners[1] * wx) * (1 - wy) + (corners[2] * (1 - wx) + corners[3] * wx) * wy;
          const slack = 2 + (Math.max(...corners) - Math.min(...corners)) / 8;
          if (Math.abs(rgba[(y * place.pw + x) * 4 + k] - want) > slack) {
            if (!wrong) where = ' (first at ' + x + ',' + y + ': ' + rgba[(y * place.pw + x) * 4 + k] + ' for ' + want.toFixed(0) + ')';
            wrong++;
          }
        }
      }
    }
    check(wrong === 0 && Math.abs(place.w - Math.round(width * ratio)) <= 1,
          'at ' + width + 'x' + height + ' (device pixel ratio ' + ratio + ') the ' + place.pw + 'x' + place.ph +
          ' picture on device pixels mixes only edge pixels: ' + wrong + ' samples otherwise' + where);
    await page.close();
  }

  // The player's bar lies over the foot of the picture, on the page, in any shape of window.
  for (const [width, height] of [[800, 600], [640, 480], [1280, 720], [390, 844], [1000, 760]]) {
    const { page } = await newPage({ width, height });
    await page.goto(base + 'ok/');
    await waitFor(page, () => window.vexalineState && window.vexalineState.place);
    const r = await page.evaluate(() => {
      const p = window.vexalineState.place, b = document.getElementById('bar').getBoundingClientRect();
      const f = document.getElementById('fullscreen').getBoundingClientRect();
      const picture = { left: p.x / p.ratio, top: p.y / p.ratio, right: (p.x + p.pw) / p.ratio, bottom: (p.y + p.ph) / p.ratio };
      const over = Math.abs(b.left - picture.left) < 1 && Math.abs(b.right - picture.right) < 1 &&
                   Math.abs(b.bottom - picture.bottom) < 1 && b.height < (picture.bottom - picture.top) / 4;
      const within = f.left >= b.left && f.right <= b.right + 0.5 && f.width > 10;
      return { over, within, pw: p.pw, ph: p.ph, height: b.height };
    });
    check(r.over && r.within && Math.abs(r.pw * 3 - r.ph * 4) < 4,
          'at ' + width + 'x' + height + ' the bar (full screen in it) lies over the foot of the ' + r.pw + 'x' + r.ph + ' picture, ' +
          r.height.toFixed(0) + ' pixels high');
    await page.close();
  }

  // The bar fades after two seconds without the pointer moving (and then neither shows nor
  // takes a click) and comes back with it; Escape leaves full screen without reaching the show.
  {
    const { page } = await newPage();
    await page.goto(base + 'ok/?fast-forward-to=300');
    await waitReady(page);
    await page.mouse.move(100, 100);
    await waitFor(page, () => document.getElementById('bar').classList.contains('idle'), null, 30000);
    const idle = await page.evaluate(() => {
      const b = document.getElementById('bar'), r = b.getBoundingClientRect(), style = getComputedStyle(b);
      const under = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { gone: !b.contains(under), pointer: style.pointerEvents };
    });
    await waitFor(page, () => getComputedStyle(document.getElementById('bar')).opacity === '0', null, 30000);
    await page.mouse.move(200, 150);
    const back = await page.evaluate(() => !document.getElementById('bar').classList.contains('idle'));
    check(idle.gone && idle.pointer === 'none' && back,
          'the bar fades when the pointer rests, leaving the picture to clicks, and comes back when it moves');
    await page.click('#start');
    await waitFor(page, () => window.vexalineState.playing);
    await page.click('#fullscreen');
    const entered = await waitFor(page, () => !!document.fullscreenElement, null, 10000).then(() => true, () => false);
    await page.keyboard.press('Escape');
    const left = await waitFor(page, () => !document.fullscreenElement, null, 10000).then(() => true, () => false);
    const keys = await page.evaluate(() => window.vexalineState.keys.length);
    check(entered && left && keys === 0, 'Escape leaves full screen and does not reach the show (entered ' + entered +
          ', left ' + left + ', keys to the show ' + keys + ')');
    await page.close();
  }

  // The end text is legible on a phone held upright at device pixel ratio 1: every row of
  // the text screen with a line of lit pixels (a dash, the foot of a letter) still shows.
  {
    const { page } = await newPage({ width: 390, height: 844 });
    await page.goto(base + 'ok/?fast-forward-to=' + (lastFrame - 30));
    await waitReady(page);
    await page.click('#start');
    await waitFor(page, () => window.vexalineState.ended && window.vexalineState.status === 0);
    const text = await canvasRgba(page, 'picture');
    const { place, rgba } = await placePixels(page);
    const light = (d, i) => Math.max(d[i], d[i + 1], d[i + 2]);
    let rowsLit = 0, rowsLost = 0;
    for (let r = 0; r < text.height; r++) {
      let run = 0, best = 0, bright = 0;
      for (let c = 0; c < text.width; c++) {
        const v = light(text.rgba, (r * text.width + c) * 4);
        run = v > 100 ? run + 1 : 0;
        if (run >= 4) { best = Math.max(best, run); bright = Math.max(bright, v); }
      }
      if (!best) continue;
      rowsLit++;
      const y0 = Math.floor(r * place.ph / text.height), y1 = Math.ceil((r + 1) * place.ph / text.height);
      let shown = 0;
      for (let y = y0; y < Math.min(y1, place.ph); y++)
        for (let x = 0; x < place.pw; x++) shown = Math.max(shown, light(rgba, (y * place.pw + x) * 4));
      if (shown < bright * 0.3) rowsLost++;
    }
    check(text.width === 640 && rowsLit > 0 && rowsLost === 0,
          'at 390x844 the end text keeps all ' + rowsLit + ' rows with lines in them (' + rowsLost + ' faded out) in ' +
          place.pw + 'x' + place.ph + ' device pixels');
    // The card comes back with a replay, and a click plays the show again from its start.
    await waitReady(page);
    const hint = await page.evaluate(() => document.getElementById('hint').textContent);
    await page.click('#start');
    await waitFor(page, () => window.vexalineState.runs === 2 && window.vexalineState.firstPictureMs > 0);
    const again = await page.evaluate(() => window.vexalineState);
    check(/play it again/.test(hint) && again.scenes[0][0] === 'intro' && again.frame < 600,
          'after the end the card offers "' + hint + '" and the show plays again from its start (frame ' + again.frame + ')');
    await page.close();
  }

  // Offline: after one visit the page comes up, and plays, with the server gone.
  {
    const context = await browser.createBrowserContext();
    const { page, errors } = await newPage(undefined, context);
    await page.goto(base + 'ok/');
    await waitReady(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => null));
    offline = true;
    await page.reload();
    await waitReady(page);
    await page.click('#start');
    await waitFor(page, () => window.vexalineState.firstPictureMs > 0 && window.vexalineState.playing);
    const frame = await page.evaluate(() => window.vexalineState.frame);
    check(frame > 0 && errors.length === 0, 'with the server gone the page comes up again and plays (frame ' + frame + ')' +
          (errors.length ? ': ' + errors.join(' | ') : ''));
    // A new build (here: a new title, and so a new list in the service worker) shows at the
    // next visit, and its cache replaces the old one.
    offline = false;
    const dir = path.join(sites, 'ok');
    const before = await page.evaluate(() => caches.keys());
    fs.writeFileSync(path.join(dir, 'index.html'), fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replace('<title>Vexaline</title>', '<title>Vexaline again</title>'));
    fs.writeFileSync(path.join(dir, 'sw.js'), fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').replace(/const version = '([0-9a-f]+)'/, "const version = '$1a'"));
    await page.reload();
    const title = await page.title();
    await waitFor(page, (old) => caches.keys().then((k) => k.length === 1 && k[0] !== old), before[0], 60000).catch(() => {});
    const after = await page.evaluate(() => caches.keys());
    check(title === 'Vexaline again' && before.length === 1 && after.length === 1 && after[0] !== before[0],
          'a new build shows at the next visit ("' + title + '") and its cache replaces the old one (' + before + ' -> ' + after + ')');
    await context.close();
  }

  // A sound output that does not start: the show plays on and says so in a note that is no
  // failure; when the output comes up after all, the note goes and the sound follows.
  {
    const context = await browser.createBrowserContext();
    const { page, errors } = await newPage(undefined, context);
    await page.evaluateOnNewDocument(() => {
      const real = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state');
      window.outputHeld = true;
      Object.defineProperty(BaseAudioContext.prototype, 'state', {
        configurable: true, get() { return window.outputHeld ? 'suspended' : real.get.call(this); },
      });
    });
    await page.goto(base + 'ok/');
    await waitReady(page);
    await page.click('#start');
    await waitFor(page, () => document.getElementById('note').classList.contains('shown') && window.vexalineState.playing);
    const quiet = await page.evaluate(() => ({
      note: document.getElementById('note').textContent, message: document.getElementById('message').style.display,
      silent: window.vexalineSound.silent, frame: window.vexalineState.frame,
    }));
    await page.evaluate(() => {
      window.outputHeld = false;
      window.vexalineSound.context.dispatchEvent(new Event('statechange'));
    });
    const came = await waitFor(page, () => window.vexalineSound.silent === false && window.vexalineSound.heard() >= 0, null, 30000)
      .then(() => true, () => false);
    check(/^vexaline: the browser has not started its sound output; the show plays on without it$/.test(quiet.note) &&
          quiet.silent && quiet.message !== 'block' && errors.length === 0 && came,
          'with no sound output the page notes "' + quiet.note + '" and plays on (frame ' + quiet.frame +
          '); the output that comes later is heard (' + came + ')');
    await context.close();
  }
} catch (e) {
  check(false, 'the page shell test ran to its end: ' + (e && e.stack || e));
} finally {
  await closeBrowser(browser, browserPid);
  server.close();
  server.closeAllConnections();
}
process.exit(failed());
