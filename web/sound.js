// The page's sound: an audio thread of its own (sound-worklet.js) plays the show's samples,
// each run of them from the moment the show asked for, and reports which sample it played at
// which of its frames. With the context's output timestamp that says which sample the
// listener hears now; the show shows the picture of that moment. Each run of the show (a
// replay, a seek) gets an audio thread of its own, on the one output of the page: opening an
// output takes a while, and one opened outside a click may stay silent.
// The page's output and what every run shares: its volume, and whether it is held (paused).
window.vexalineOutput = { context: null, gain: null, loaded: null, volume: 1, muted: false, held: false, heldSince: 0 };
window.makeVexalineSound = function () {
  'use strict';
  const rate = 44100;
  const output = window.vexalineOutput;
  const tapping = new URLSearchParams(location.search).has('sound-tap');
  let context = null, node = null, failed = false, closed = false;
  const waiting = [];    // blocks handed over before the audio thread runs
  let handed = 0;        // stereo frames handed over
  let run = null;        // the audio thread's current run: {since, first, end, played}
  let ticks = [];        // callbacks for the audio thread's next tick
  const record = tapping ? { blocks: [], shown: [] } : null;

  // The context's frame that is heard at `perf` on the page's clock.
  function heardFrame(perf) {
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    // A stamp from before the output was held says nothing of now.
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > output.heldSince)
      return (stamp.contextTime + (perf - stamp.performanceTime) / 1000) * rate;
    const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
    return (context.currentTime - latency + (perf - performance.now()) / 1000) * rate;
  }

  function send(samples, due) {
    node.port.postMessage({ type: 'block', samples, due: heardFrame(due) }, [samples.buffer]);
  }
  function flush() {
    if (!node || context.state !== 'running') return;
    while (waiting.length) {
      const [samples, due] = waiting.shift();
      send(samples, due);
    }
  }

  function received(e) {
    const m = e.data;
    if (m.type === 'run') run = { since: m.since, first: m.first, end: Infinity, played: Infinity };
    else if (m.type === 'dry') {
      if (!run) run = { since: Infinity, first: 0 };  // all of it was passed over
      run.end = m.end;
      run.played = m.played;
    }
    else if (m.type === 'tap' && sound.onTap) sound.onTap(m);
    if (m.type === 'tick' && ticks.length) {
      const due = ticks;
      ticks = [];
      for (const f of due) f();
    }
  }

  // The page's output, opened once.
  function openOutput() {
    if (output.context) return true;
    if (typeof AudioWorkletNode !== 'function' || typeof AudioContext !== 'function') return false;
    let c;
    try {
      c = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    } catch (e) {
      return false;
    }
    if (c.sampleRate !== rate || !c.audioWorklet) {
      c.close().catch(() => {});
      return false;
    }
    output.context = c;
    output.gain = c.createGain();
    output.gain.gain.value = output.muted ? 0 : output.volume;
    output.gain.connect(c.destination);
    output.loaded = c.audioWorklet.addModule('sound-worklet.js');
    return true;
  }
  // The output and this run's audio thread; false when the browser has none for a page.
  function prepare() {
    if (context) return true;
    if (!openOutput()) return false;
    context = output.context;
    context.addEventListener('statechange', flush);
    output.loaded.then(() => {
      if (closed) return;
      node = new AudioWorkletNode(context, 'vexaline-sound', {
        numberOfInputs: 0, outputChannelCount: [2], processorOptions: { tap: tapping },
      });
      node.port.onmessage = received;
      node.connect(output.gain);
      flush();
    }).catch((e) => {
      failed = true;
      quiet('vexaline: the sound cannot play (' + (e && e.message || e) + '); the show plays on without it');
    });
    return true;
  }
  // Opening an output takes the browser a while (75 ms in Chromium): it is done at the press
  // of the pointer, so that it and the click that starts the show are separate tasks.
  window.addEventListener('pointerdown', prepare, { capture: true, once: true });

  // A show without sound says so once, in the page's note and the console; should the output
  // come up after all, the note goes.
  let watch = 0;
  function quiet(line) {
    sound.silent = true;
    console.warn(line);
    if (sound.onQuiet) sound.onQuiet(line);
    if (failed || watch) return;
    watch = setInterval(() => {
      if (closed || failed) return clearInterval(watch);
      if (!sound.ready()) return;
      clearInterval(watch);
      sound.silent = false;
      if (sound.onQuiet) sound.onQuiet(null);
    }, 250);
  }

  const sound = {
    get context() { return context; },
    onQuiet: null,  // (line): no sound, and why; (null): the sound came
    // Opens the output; false when there is none. Called from the click or key that starts
    // the show, so that the browser lets it sound.
    open() {
      if (!prepare()) return false;
      if (context.state !== 'running' && !output.held) context.resume().catch(() => {});
      return true;
    },
    // Stereo frames (left and right interleaved) to be heard at `due` on the page's clock;
    // `at` is their moment in the show, in microseconds.
    play(samples, due, at) {
      if (failed || closed) return;
      if (record) record.blocks.push([handed, at]);
      handed += samples.length / 2;
      if (node && context.state === 'running' && !waiting.length) send(samples, due);
      else waiting.push([samples, due]);
    },
    // The number of the stereo frame heard now, counted over all handed over; -1 while none is.
    heard() {
      if (!run || !context || output.held || context.state !== 'running') return -1;
      const frame = heardFrame(performance.now());
      if (frame < run.since) return -1;
      const index = run.first + (frame - run.since);
      return index >= Math.min(run.played, handed) ? -1 : index;
    },
    // The output plays what it is handed (or never will).
    ready() {
      if (failed || closed || !context) return true;
      if (node && output.held) return true;  // it plays once the page lets it go on
      if (!node || context.state !== 'running') return false;
      const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      return !stamp || stamp.contextTime > 0;
    },
    // The show starts without waiting any longer for the output (which it follows if it
    // comes up later).
    wentOnWithout() {
      if (!failed && context && !sound.ready())
        quiet('vexaline: the browser has not started its sound output; the show plays on without it');
    },
    // All that was handed over has been heard (or never will be).
    drained() {
      if (failed || !node || !handed || (context.state !== 'running' && !output.held)) return true;
      if (output.held) return false;
      return run !== null && run.played === handed && heardFrame(performance.now()) >= run.end;
    },
    // This run's audio thread stops; the output stays for the next run.
    close() {
      if (closed) return;
      closed = true;
      clearInterval(watch);
      if (record && context) sound.closing = { handed, played: run && run.played, end: run && run.end, heard: heardFrame(performance.now()) };
      if (context) context.removeEventListener('statechange', flush);
      if (node) {
        node.disconnect();
        node.port.onmessage = null;
        node.port.postMessage({ type: 'stop' });
      }
    },
    // The show put the picture of moment `at` (microseconds) on the canvas.
    shown(at) {
      if (record && context) record.shown.push([performance.now(), at, heardFrame(performance.now())]);
    },
    // Calls `f` at the next refresh, or while the page is hidden (no refreshes then) at the
    // audio thread's next tick, so that the sound never runs dry behind a hidden tab.
    nextRefresh(f) {
      let done = false;
      const once = () => {
        if (done) return;
        done = true;
        f();
      };
      requestAnimationFrame(once);
      const onTick = () => {
        if (done) return;
        if (document.hidden) once();
        else ticks.push(onTick);
      };
      if (node && !closed) ticks.push(onTick);
    },
    // For tests (?sound-tap): what the audio thread played, and what the page did.
    tap() {
      return new Promise((resolve) => {
        sound.onTap = (m) => resolve(Object.assign(m, record));
        node.port.postMessage({ type: 'tap' });
      });
    },
  };
  return sound;
};
// Holds the output (the show's picture holds with it) or lets it play on.
window.holdVexalineSound = function (held) {
  const output = window.vexalineOutput;
  if (output.held === held) return;
  output.held = held;
  output.heldSince = performance.now();
  if (!output.context) return;
  if (held) output.context.suspend().catch(() => {});
  else output.context.resume().catch(() => {});
};
window.setVexalineVolume = function (volume, muted) {
  const output = window.vexalineOutput;
  output.volume = volume;
  output.muted = muted;
  if (output.gain) output.gain.gain.setTargetAtTime(muted ? 0 : volume, output.context.currentTime, 0.01);
};
window.vexalineSound = window.makeVexalineSound();
