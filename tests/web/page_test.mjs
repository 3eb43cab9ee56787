// The web page in headless Chromium: it loads without a console error, a click starts the show
// with sound, chosen frames on the canvas equal the native capture's pictures, a key ends the
// logo as it does natively, the show ends on its text screen; and what a frame costs the main
// thread in two heavy scenes (reported, not judged); the player: #wormhole opens on the
// wormhole's first picture, pause holds the pictures and "." steps one, Page Down goes to the
// next chapter, the timeline marks the chapters where the trace has them and a click on it
// goes where its label says, #t= goes to that second, and the bar's play button plays the show
// again after its end; how long a seek takes to its picture is reported, not judged.
//   node page_test.mjs URL NATIVE_BUILD_DIR WORK_DIR
// NPM_DIR names the folder holding node_modules/puppeteer-core. Prints the browser's process
// id as "browser pid N" so that a caller can end it if this script is killed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { canvasRgba, check, closeBrowser, failed, launchBrowser, readPng, readTrace } from './support.mjs';

const [url, nativeDir, workDir] = process.argv.slice(2);
const measureSeconds = Number(process.env.WEB_MEASURE_SECONDS || 10);

// --- the native side --------------------------------------------------------------------------
function capture(args) {
  execFileSync(path.join(nativeDir, 'vexaline-capture'), args, { cwd: nativeDir, stdio: ['ignore', 'ignore', 'pipe'] });
}
function firstFrameOf(trace, scene) {
  const row = trace.find((r) => r.scene === scene);
  if (!row) throw new Error('no scene ' + scene + ' in the trace');
  return row.frame;
}

const nativeTrace = readTrace(path.join(workDir, 'native-trace.csv'));
const logoStart = firstFrameOf(nativeTrace, 'logo');
const wormholeStart = firstFrameOf(nativeTrace, 'wormhole');
const blobsStart = firstFrameOf(nativeTrace, 'blobs');
const lastFrame = nativeTrace[nativeTrace.length - 1].frame;
const creditsStart = firstFrameOf(nativeTrace, 'credits');
const pictureFrames = [500, 3000];
capture(['--png', path.join(workDir, 'png'), '--frames', [...pictureFrames, wormholeStart, wormholeStart + 1].join(',')]);
const nativePng = (frame) => readPng(path.join(workDir, 'png', 'frame-' + String(frame).padStart(6, '0') + '.png'));
// The first display frame at which the trace's scenes begin, by name.
const sceneStarts = new Map();
for (const r of nativeTrace) if (r.scene && !sceneStarts.has(r.scene)) sceneStarts.set(r.scene, r.frame);

// --- the browser ------------------------------------------------------------------------------
const { browser, pid: browserPid } = await launchBrowser(false);
console.log('browser pid ' + browserPid);

// A fresh page on `query`, started by a click. Console errors and page errors are collected.
async function open(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 800, height: 600 });
  await page.setBypassServiceWorker(true);  // each run loads the files as the server has them
  await page.goto(url + query);
  await page.waitForFunction(() => document.getElementById('hint').textContent.startsWith('Click'), { timeout: 60000 });
  await page.click('#start');
  return { page, errors };
}
const state = (page) => page.evaluate(() => window.vexalineState);
async function waitFor(page, predicate, arg, timeout = 120000) {
  await page.waitForFunction(predicate, { timeout, polling: 20 }, arg);
}
async function canvasPixels(page) {
  const { width, height, rgba } = await canvasRgba(page, 'picture');
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i];
    rgb[j++] = rgba[i + 1];
    rgb[j++] = rgba[i + 2];
  }
  return { width, height, rgb };
}
// Where the canvas and a native picture first differ, in words; '' when they are the same.
async function differsFrom(page, frame) {
  const got = await canvasPixels(page), want = nativePng(frame);
  if (got.width !== want.width || got.height !== want.height) return got.width + 'x' + got.height + ' for ' + want.width + 'x' + want.height;
  for (let i = 0; i < want.rgb.length; i++) if (got.rgb[i] !== want.rgb[i]) return 'first difference at pixel ' + Math.floor(i / 3);
  return '';
}
// A new run's first picture: the run after `runs` has drawn.
const nextRunShown = (page, runs) => waitFor(page, (n) => window.vexalineState.runs > n && window.vexalineState.firstShown > 0, runs)
  .then(() => state(page));

try {
  // Start: a click, the first picture, the sound running, no console error.
  {
    const { page, errors } = await open('');
    await waitFor(page, () => window.vexalineState.firstPictureMs > 0);
    const firstPicture = (await state(page)).firstPictureMs;
    await waitFor(page, () => window.vexalineState.playing);
    const audio = await page.evaluate(() => window.vexalineSound.context && window.vexalineSound.context.state);
    check(audio === 'running', 'the AudioContext runs after the click (' + audio + ')');
    console.log('     first picture ' + firstPicture.toFixed(0) + ' ms after the click');
    check(errors.length === 0, 'no console error on loading and starting' + (errors.length ? ': ' + errors.join(' | ') : ''));
    // A page that stopped running for a second (a hidden tab, a busy machine) goes on from
    // where it was instead of playing the second's frames at once.
    const before = await page.evaluate(() => {
      const frame = window.vexalineState.frame, until = performance.now() + 1000;
      while (performance.now() < until) { /* the main thread is held */ }
      return frame;
    });
    const after = await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(window.vexalineState.frame)));
    }));
    check(after - before < 35, 'after a stall of 1 s the show skips to now: ' + (after - before) + ' frames in the next two refreshes');
    await page.close();
  }

  // Chosen frames on the canvas equal the native pictures of those frames.
  for (const frame of pictureFrames) {
    const { page, errors } = await open('?test-frame=' + frame);
    await waitFor(page, () => window.vexalineState.ended);
    const got = await canvasPixels(page);
    const want = readPng(path.join(workDir, 'png', 'frame-' + String(frame).padStart(6, '0') + '.png'));
    let differ = -1;
    for (let i = 0; i < want.rgb.length && differ < 0; i++) if (got.rgb[i] !== want.rgb[i]) differ = i;
    const same = got.width === want.width && got.height === want.height && differ < 0;
    check(same, 'frame ' + frame + ' on the canvas equals the native picture (' + got.width + 'x' + got.height +
          (differ >= 0 ? ', first difference at pixel ' + Math.floor(differ / 3) : '') + ')');
    check(errors.length === 0, 'no console error up to frame ' + frame + (errors.length ? ': ' + errors.join(' | ') : ''));
    await page.close();
  }

  // The player. #wormhole, paused at once: the wormhole's first picture stays, with no other
  // for a second; "." shows the next one; going on plays from there; no key reaches the show.
  {
    const { page, errors } = await open('#wormhole');
    await page.keyboard.press('Pause');
    await waitFor(page, () => window.vexalineState.firstShown > 0);
    let s = await state(page);
    const first = await differsFrom(page, wormholeStart);
    check(s.firstShown === wormholeStart && s.paused && !first,
          '#wormhole opens on the wormhole\'s first picture, frame ' + s.firstShown + ' (trace ' + wormholeStart + '), equal to the native one' +
          (first ? ': ' + first : ''));
    const held = s.pictures;
    await new Promise((r) => setTimeout(r, 1000));
    s = await state(page);
    check(s.pictures === held && s.shown === wormholeStart, 'paused, no new picture for a second (' + (s.pictures - held) + ' drawn)');
    await page.keyboard.press('Period');
    await waitFor(page, (f) => window.vexalineState.shown === f, wormholeStart + 1, 30000).catch(() => {});
    const stepped = await differsFrom(page, wormholeStart + 1);
    s = await state(page);
    check(s.shown === wormholeStart + 1 && !stepped, '"." steps to the next picture, frame ' + s.shown + ', equal to the native one' +
          (stepped ? ': ' + stepped : ''));
    await page.keyboard.press('Pause');
    await waitFor(page, (f) => !window.vexalineState.paused && window.vexalineState.shown > f + 20, wormholeStart + 1);
    s = await state(page);
    check(s.firstShown === wormholeStart + 1 && s.keys.length === 0,
          'going on plays from the stepped frame (' + s.firstShown + '), and none of the player\'s keys reached the show');
    // Page Down: the next chapter's first picture.
    await page.keyboard.press('PageDown');
    s = await nextRunShown(page, s.runs);
    check(s.firstShown === creditsStart && (await page.evaluate(() => location.hash)) === '#credits',
          'Page Down goes to the next chapter: first picture ' + s.firstShown + ' (trace ' + creditsStart + '), address ' +
          await page.evaluate(() => location.hash));

    // The timeline's marks: one for each scene, where the trace first shows it.
    const marks = await page.evaluate(() => {
      const r = document.getElementById('timeline').getBoundingClientRect();
      return { left: r.left, width: r.width, top: r.top + r.height / 2,
               marks: Array.from(document.querySelectorAll('#timeline .mark'), (m) => {
                 const b = m.getBoundingClientRect();
                 return { id: m.dataset.id, title: m.title, frame: Number(m.dataset.frame), x: b.left + b.width / 2 };
               }) };
    });
    const misplaced = marks.marks.filter((m) => m.frame !== sceneStarts.get(m.id) ||
      Math.abs(m.x - (marks.left + (m.frame - 1) / (lastFrame - 1) * marks.width)) > 1.5);
    check(marks.marks.length === sceneStarts.size && misplaced.length === 0 && marks.marks.every((m) => m.title),
          'the timeline marks all ' + marks.marks.length + ' chapters where the trace begins them (' +
          marks.marks.map((m) => m.title + ' ' + m.frame).join(', ') + ')' +
          (misplaced.length ? '; misplaced: ' + misplaced.map((m) => m.id).join(', ') : ''));

    // A click on the timeline goes where its label says; the time each seek takes to its picture.
    const measures = [];
    for (const fraction of [0.55, 0.2, 0.98, 0.85]) {
      const x = marks.left + fraction * marks.width;
      await page.mouse.move(x - 20, marks.top - 30);  // the bar comes up with the pointer's first move
      await page.mouse.move(x, marks.top, { steps: 2 });
      const said = await page.evaluate(() => ({ frame: Number(document.getElementById('label').dataset.frame),
                                                text: document.getElementById('label').textContent }));
      const runs = (await state(page)).runs;
      await page.mouse.click(x, marks.top);
      s = await nextRunShown(page, runs);
      const hash = await page.evaluate(() => location.hash);
      check(s.firstShown === said.frame && /^#(t=[0-9.]+|[a-z0-9]+)$/.test(hash),
            'a click on the timeline under "' + said.text + '" shows frame ' + s.firstShown + ' first (the label\'s ' + said.frame +
            '), address ' + hash);
      measures.push(s.seeks[s.seeks.length - 1]);
    }
    // An address with a time goes to the frame on screen at that second.
    const seconds = 63.2;
    const atTime = nativeTrace.filter((r) => r.time <= seconds * 1e6).pop().frame;
    const runs = (await state(page)).runs;
    await page.evaluate((t) => { location.hash = '#t=' + t; }, seconds);
    s = await nextRunShown(page, runs);
    check(s.firstShown === atTime, '#t=' + seconds + ' shows frame ' + s.firstShown + ' first (the trace\'s frame at that second: ' + atTime + ')');
    measures.push(s.seeks[s.seeks.length - 1]);
    console.log('     a seek to its first picture: ' + measures.map(([f, ms]) => 'frame ' + f + ' ' + ms.toFixed(0) + ' ms').join(', '));
    check(errors.length === 0, 'no console error in the player' + (errors.length ? ': ' + errors.join(' | ') : ''));
    await page.close();
  }

  // A key during the logo ends it at the frame it ends natively with the same key press.
  {
    const { page } = await open('?fast-forward-to=' + (logoStart + 20));
    await waitFor(page, () => window.vexalineState.playing);
    await page.keyboard.press('Space');
    await waitFor(page, () => window.vexalineState.scenes.some((s) => s[0] === 'spline1'));
    const s = await state(page);
    const keyFrame = s.keys[0];
    const webEnd = s.scenes.find((x) => x[0] === 'spline1')[1];
    capture(['--key-at', String(keyFrame), '--frames-max', String(webEnd + 2), '--trace', path.join(workDir, 'key-trace.csv')]);
    const nativeEnd = firstFrameOf(readTrace(path.join(workDir, 'key-trace.csv')), 'spline1');
    check(s.keys.length === 1 && webEnd === nativeEnd,
          'a key at display frame ' + keyFrame + ' ends the logo: first flight frame ' + webEnd + ' (native ' + nativeEnd + ')');
    await page.close();
  }

  // The end: the text screen stays on the canvas, with no failure line.
  {
    const { page, errors } = await open('?fast-forward-to=' + (lastFrame - 30));
    await waitFor(page, () => window.vexalineState.ended);
    const s = await state(page);
    const pixels = await canvasPixels(page);
    const message = await page.evaluate(() => document.getElementById('message').style.display);
    check(s.status === 0 && message !== 'block' && errors.length === 0, 'the show ends with status 0 and no failure line');
    check(pixels.width === 640 && pixels.height === 400 && pixels.rgb.some((v) => v > 0),
          'the end text screen stays on the canvas (' + pixels.width + 'x' + pixels.height + ')');
    // The bar's play button plays it again from the start.
    await waitFor(page, () => window.vexalineState.loaded);
    await page.click('#play');
    const again = await nextRunShown(page, s.runs);
    check(again.firstShown < 50 && again.scenes.length > 0 && again.frame < 600,
          'after the end the bar\'s play button plays the show again from its start (first picture ' + again.firstShown + ')');
    await page.close();
  }

  // Failures show as one line on the page and the same line in the console: the show's own
  // text when the show fails (its package served without the music), the page's when a file of
  // the page cannot be had.
  for (const [what, route, expected] of [
    ['the music is missing', (r) => new URL(r.url()).pathname.endsWith('/vexaline.js'), 'MIDAS Error: Unable to open file'],
    ['the data package cannot be loaded', (r) => new URL(r.url()).pathname.endsWith('/vexaline.data'), null],
  ]) {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on('request', async (request) => {
      // The page checks its script against the build's hash: a changed script is served with
      // a page that does not know that hash.
      if (expected && request.isNavigationRequest()) {
        const html = fs.readFileSync(path.join(process.env.WEB_SITE, 'index.html'), 'utf8');
        return request.respond({ contentType: 'text/html', body: html.replace(/"vexaline\.js":\{[^}]*\},?/, '') });
      }
      if (!route(request)) return request.continue();
      if (!expected) return request.abort();
      const script = fs.readFileSync(path.join(process.env.WEB_SITE, 'vexaline.js'), 'utf8');
      return request.respond({ contentType: 'text/javascript', body: script.replace('"/data/veriviva.xm"', '"/data/missing.xm"') });
    });
    await page.goto(url);
    if (expected) {
      await waitFor(page, () => document.getElementById('hint').textContent.startsWith('Click'));
      await page.click('#start');
    }
    await waitFor(page, () => document.getElementById('message').style.display === 'block');
    const line = await page.evaluate(() => document.getElementById('message').textContent);
    const shown = expected ? line === expected : line.startsWith('vexaline: ');
    check(shown && errors.includes(line), 'when ' + what + ' the page says "' + line + '", and so does the console');
    await page.close();
  }

  // What a refresh costs the main thread (the show's frames and the drawing), in two scenes,
  // and how often one drew a picture over another before it was seen.
  if (measureSeconds > 0) {
    for (const [scene, first] of [['wormhole', wormholeStart], ['blobs', blobsStart]]) {
      const { page } = await open('?fast-forward-to=' + first);
      await waitFor(page, () => window.vexalineState.playing);
      await page.evaluate(() => { for (const k of Object.keys(window.vexalineState.stats)) delete window.vexalineState.stats[k]; });
      await new Promise((r) => setTimeout(r, measureSeconds * 1000));
      const s = (await state(page)).stats[scene];
      if (s) {
        console.log('     ' + scene + ': ' + (s.ms / s.refreshes).toFixed(2) + ' ms of main thread a refresh, worst ' +
                    s.worst.toFixed(1) + ' ms, over ' + s.refreshes + ' refreshes (' + measureSeconds + ' s); ' + s.twice +
                    ' of them drew more than one picture');
      }
      await page.close();
    }
  }
} catch (e) {
  check(false, 'the page test ran to its end: ' + (e && e.stack || e));
} finally {
  await closeBrowser(browser, browserPid);
}
process.exit(failed());
