// The page's audio thread: plays the show's blocks of samples in order, each run of them from
// the moment it is due, and tells the page which sample it played at which of the context's
// frames, so that the page can show the pictures of what is heard.
'use strict';

// A block due this much later than the end of the one before starts a run of its own, after
// a silence: the show's sound had a pause there. Anything nearer is the same run, played on
// without a gap.
const kGapFrames = 2048;
// How often the page hears that the thread runs (in render quanta of 128 frames, about 23 ms):
// a hidden page, which gets no frame callbacks, runs on these.
const kTickQuanta = 8;
// A block that starts a run this late (a quarter of a second) is music of a moment gone (the
// output opened late, or came back after a long stop): it is passed over, so that the sound
// starts where the show is rather than seconds behind it.
const kStaleFrames = 11025;

class VexalineSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.blocks = [];       // {samples: Int16Array, due: context frame}
    this.offset = 0;        // stereo frames of blocks[0] already played
    this.played = 0;        // stereo frames played in all
    this.playing = false;   // in a run: the next frame follows the one before
    this.nextDue = 0;       // where the run goes on, in context frames
    this.quanta = 0;
    this.lateFrames = 0;    // frames a run started after its moment: the page fell behind
    this.late = 0;
    this.passedOver = 0;    // frames of blocks that came too late to play
    this.said = 0;          // `played` as last reported when the blocks ran out
    this.stopped = false;   // the page left this run
    this.tap = options.processorOptions && options.processorOptions.tap ? { runs: [], chunks: [] } : null;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(message) {
    if (message.type === 'block') {
      this.blocks.push(message);
    } else if (message.type === 'stop') {
      // The page went elsewhere in the show (a seek): this thread plays no more.
      this.stopped = true;
      this.blocks = [];
    } else if (message.type === 'tap' && this.tap) {
      let length = 0;
      for (const c of this.tap.chunks) length += c.length;
      const samples = new Int16Array(length);
      let at = 0;
      for (const c of this.tap.chunks) {
        samples.set(c, at);
        at += c.length;
      }
      this.tap.chunks = [samples];
      this.port.postMessage({ type: 'tap', runs: this.tap.runs, samples: samples.slice(), late: this.late, lateFrames: this.lateFrames, passedOver: this.passedOver });
    }
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    const n = left.length;
    left.fill(0);
    right.fill(0);
    let i = 0;
    while (i < n && this.blocks.length) {
      const block = this.blocks[0];
      const here = currentFrame + i;
      if (!this.playing || block.due > this.nextDue + kGapFrames) {
        if (here - block.due > kStaleFrames) {
          this.played += block.samples.length / 2 - this.offset;
          this.passedOver += block.samples.length / 2 - this.offset;
          this.blocks.shift();
          this.offset = 0;
          this.playing = false;
          continue;
        }
        if (block.due > here) {
          // Silence until the block's moment.
          this.playing = false;
          const wait = Math.min(n - i, Math.ceil(block.due - here));
          i += wait;
          if (i >= n) break;
        }
        const late = Math.max(0, currentFrame + i - block.due);
        if (late > 128) {
          this.late++;
          this.lateFrames += late;
        }
        this.playing = true;
        this.port.postMessage({ type: 'run', since: currentFrame + i, first: this.played });
        if (this.tap) this.tap.runs.push([currentFrame + i, this.played, late]);
      }
      const samples = block.samples;
      const count = Math.min(n - i, samples.length / 2 - this.offset);
      for (let k = 0, s = 2 * this.offset; k < count; k++, s += 2) {
        left[i + k] = samples[s] / 32768;
        right[i + k] = samples[s + 1] / 32768;
      }
      if (this.tap) this.tap.chunks.push(samples.subarray(2 * this.offset, 2 * (this.offset + count)));
      i += count;
      this.offset += count;
      this.played += count;
      this.nextDue = currentFrame + i;
      if (this.offset * 2 === samples.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    if (!this.blocks.length && (this.playing || this.said !== this.played)) {
      // All handed over is played (or passed over): a new block starts a run of its own.
      this.playing = false;
      this.said = this.played;
      this.port.postMessage({ type: 'dry', end: currentFrame + i, played: this.played });
    }
    if (++this.quanta % kTickQuanta === 0) this.port.postMessage({ type: 'tick' });
    return true;
  }
}

registerProcessor('vexaline-sound', VexalineSound);
