// What the page's browser tests share: their verdict lines, the capture's PNG pictures and
// traces, and the browser they drive.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const require = createRequire(path.join(process.env.NPM_DIR, 'package.json'));
export const puppeteer = require('puppeteer-core');

let failures = 0;
export function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}
// The test's exit status: 1 when any check failed.
export const failed = () => (failures ? 1 : 0);

// A canvas's RGBA pixels in `area` (all of it when none), moved out of the page as base64: as a
// JSON array, a picture's bytes take seconds to cross WebDriver BiDi.
export async function canvasRgba(page, canvasId, area = null) {
  const got = await page.evaluate((id, area) => {
    const c = document.getElementById(id);
    const a = area || { x: 0, y: 0, w: c.width, h: c.height };
    const bytes = c.getContext('2d').getImageData(a.x, a.y, a.w, a.h).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return { width: a.w, height: a.h, base64: btoa(text) };
  }, canvasId, area);
  return { width: got.width, height: got.height, rgba: Buffer.from(got.base64, 'base64') };
}

export function readPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(file + ': not 8-bit RGB');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3, rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let p = line[x];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = p & 255;
    }
  }
  return { width, height, rgb };
}

export function readTrace(file) {
  return fs.readFileSync(file, 'utf8').trim().split('\n').slice(1).map((line) => {
    const [frame, time, mode, scene, hash] = line.split(',');
    return { frame: Number(frame), time: Number(time), mode, scene, hash };
  });
}

// Headless Chromium (CHROMIUM names it), or Firefox over WebDriver BiDi (FIREFOX names it,
// default Debian's ESR); both let a page sound without a click of its own.
export async function launchBrowser(firefox) {
  const browser = await puppeteer.launch(firefox ? {
    product: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
  } : {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args: [
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--disable-gpu', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    ],
  });
  return { browser, pid: browser.process().pid };
}

// Closes the browser, and ends its process should it not go.
export async function closeBrowser(browser, pid) {
  await browser.close().catch(() => {});
  try { process.kill(pid, 'SIGKILL'); } catch (e) { /* already gone */ }
}
