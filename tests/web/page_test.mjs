// The web page in headless Chromium: it loads without a console error, a click starts the show
// with sound, chosen frames on the canvas equal the native capture's pictures, a key ends the
// logo as it does natively, the show ends on its text screen; and what a frame costs the main
// thread in two heavy scenes (reported, not judged).
//   node page_test.mjs URL NATIVE_BUILD_DIR WORK_DIR
// NPM_DIR names the folder holding node_modules/puppeteer-core. Prints the browser's process
// id as "browser pid N" so that a caller can end it if this script is killed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, closeBrowser, failed, launchBrowser, readPng, readTrace } from './support.mjs';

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
const pictureFrames = [500, 3000];
capture(['--png', path.join(workDir, 'png'), '--frames', pictureFrames.join(',')]);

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
function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Array(canvas.width * canvas.height * 3);
    for (let i = 0, j = 0; i < data.length; i += 4) {
      rgb[j++] = data[i];
      rgb[j++] = data[i + 1];
      rgb[j++] = data[i + 2];
    }
    return { width: canvas.width, height: canvas.height, rgb };
  });
}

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
