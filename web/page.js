// The page around one program (NAME.html, after NAME.js has defined the
// program's factory createProgram): runs it on the canvas, shows plainly how
// it ended and runs it again on request, and holds the page's own controls,
// which never reach the PC's keyboard buffer: fullscreen, Print Screen and
// Ctrl+F5.
// A click or tap on the picture types Space through the PC's own key path
// (the keydown listener of its browser display), so a touch screen can end a
// program. Settings come from the address: ?VGA_KEYS=5:x&VGA_CLOCK=12:00:00.00,
// &args=... for spin3d's command line, &preview for the index's live previews.
'use strict';
(() => {
  const query = new URLSearchParams(location.search);
  const program = document.body.dataset.program;
  const preview = query.has('preview');
  const element = id => document.getElementById(id);
  const stage = element('stage'), frame = element('frame'), canvas = element('screen');
  const statusLine = element('status'), verdict = element('verdict'), screenText = element('text');
  const fullscreenButton = element('fullscreen'), pictureButton = element('picture');
  document.body.classList.toggle('preview', preview);

  // A click this long without a second one is a tap; two are a double-click.
  const tapMs = 300;

  let current = null; // the module of the latest run

  // What the run did, for the page and for tests; a new object each run.
  function newRun() {
    const runs = (window.mode13?.runs ?? 0) + 1;
    window.mode13 = {program, runs, loaded: false, exitCode: null, stdout: '', stderr: '',
                     frames: 0, firstFrameMs: null, error: null, paused: false};
    return window.mode13;
  }

  const ended = run => run.exitCode !== null || run.error !== null;

  function show() {
    const run = window.mode13;
    const over = ended(run);
    stage.classList.toggle('ended', over);
    element('end').hidden = !over;
    verdict.textContent = run.error !== null ? `${program} failed: ${run.error}`
                        : `${program} ended with code ${run.exitCode}`;
    // What the program left on the text screen, such as ^C after Ctrl-Break.
    const text = (run.stdout + run.stderr).replace(/\r\n?/g, '\n');
    screenText.textContent = text;
    screenText.hidden = text === '';
    statusLine.textContent = over ? program
                           : !run.loaded ? `${program}: loading…`
                           : run.paused ? `${program}: paused, any key goes on`
                           : `${program}: running, any key or a click ends it`;
  }

  function start() {
    // A run that failed never closed its display; its listener goes here.
    if (current?.screen) window.removeEventListener('keydown', current.screen.onKeyDown);
    const run = newRun();
    const module = current = {
      canvas,
      arguments: (query.get('args') || '').split(' ').filter(word => word !== ''),
      preRun: [() => {
        for (const [name, value] of query)
          if (name.startsWith('VGA_')) module.ENV[name] = value;
        // Standard output and error byte for byte (the text screen's bytes).
        const collect = stream => byte => {
          run[stream] += String.fromCharCode(byte & 0xff);
          if (run === window.mode13) show();
        };
        module.FS.init(() => null, collect('stdout'), collect('stderr'));
      }],
      onRuntimeInitialized() {
        run.loaded = true;
        if (run === window.mode13) show();
      },
      onFrame() {
        if (run.frames++ === 0) run.firstFrameMs = performance.now();
      },
      onExit(code) {
        run.exitCode = code;
        if (run === window.mode13) show();
      },
      onAbort(what) {
        run.error = String(what);
        if (run === window.mode13) show();
      },
      // Hooks for the program's display. Pause: the PC is held (true) or goes on.
      onPause(held) {
        run.paused = held;
        if (run === window.mode13) show();
      },
      // A PNG the program made of its picture, offered as a download.
      savePicture(bytes, name) {
        download(bytes, name);
      },
    };
    show();
    Promise.resolve(createProgram(module)).catch(error => {
      if (!ended(run)) module.onAbort(error);
    });
  }

  function download(bytes, name) {
    const address = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    const link = document.createElement('a');
    link.href = address;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(address), 60_000);
  }

  // The canvas as an indexed PNG with the VGA's pixel aspect in pHYs (6:5),
  // as the native build writes pictures. The browser's own encoder
  // (canvas.toBlob) writes true colour and no aspect, so the chunks are put
  // together here; the compression is the browser's (CompressionStream).
  const crcTable = Array.from({length: 256}, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });

  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let crc = ~0;
    for (const byte of out.subarray(4, 8 + data.length)) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    view.setUint32(8 + data.length, ~crc >>> 0);
    return out;
  }

  const be32 = (...values) => {
    const out = new Uint8Array(4 * values.length);
    values.forEach((value, i) => new DataView(out.buffer).setUint32(4 * i, value));
    return out;
  };

  async function canvasAsPng() {
    const {width, height, data} = canvas.getContext('2d').getImageData(0, 0, canvas.width,
                                                                       canvas.height);
    const colours = new Map();
    const rows = new Uint8Array((width + 1) * height); // each row: filter byte 0, indices
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const rgb = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        if (!colours.has(rgb)) colours.set(rgb, colours.size);
        rows[y * (width + 1) + 1 + x] = colours.get(rgb);
      }
    }
    // Every picture comes from a 256-entry palette.
    if (colours.size > 256) throw new Error(`${colours.size} colours on the canvas`);
    const palette = new Uint8Array(3 * colours.size);
    for (const [rgb, i] of colours) palette.set([rgb >> 16, rgb >> 8 & 0xff, rgb & 0xff], 3 * i);
    const compressed = await new Response(
        new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer();
    const header = new Uint8Array(13);
    header.set(be32(width, height));
    header.set([8, 3, 0, 0, 0], 8); // 8 bits, palette, deflate, no filter choice, no interlace
    const parts = [Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                   chunk('IHDR', header), chunk('PLTE', palette),
                   chunk('pHYs', Uint8Array.from([...be32(6, 5), 0])),
                   chunk('IDAT', new Uint8Array(compressed)), chunk('IEND', new Uint8Array())];
    return new Blob(parts, {type: 'image/png'});
  }

  // fire2x2-20250101-120000-000123.png: program, local date and time, frame.
  function pictureName() {
    const now = new Date(), two = n => String(n).padStart(2, '0');
    return `${program}-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
           `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}-` +
           `${String(window.mode13.frames).padStart(6, '0')}.png`;
  }

  // A running program whose display saves pictures itself (it sets
  // Module.savesPictures and calls Module.savePicture) gets Print Screen as a
  // key; otherwise the page saves the canvas.
  const programSaves = () => current?.savesPictures === true && !ended(window.mode13);

  async function savePicture() {
    if (programSaves()) {
      window.dispatchEvent(new KeyboardEvent('keydown', {code: 'PrintScreen', key: 'PrintScreen'}));
      return;
    }
    try {
      download(await canvasAsPng(), pictureName());
      // The program's display says so over the picture, while it runs.
      if (!ended(window.mode13)) current?.screen?.notice?.('screenshot saved');
    } catch (error) {
      statusLine.textContent = `${program}: the picture could not be saved: ${error.message}`;
    }
  }

  // Ctrl+F5 beside Print Screen, which desktops take for themselves (it is
  // also the browser's reload without its cache: not while the page runs).
  const isCtrlF5 = event => event.code === 'F5' && event.ctrlKey && !event.shiftKey &&
                            !event.altKey && !event.metaKey;
  window.addEventListener('keydown', event => {
    if (!isCtrlF5(event) || !event.isTrusted) return;
    event.preventDefault();
    event.stopImmediatePropagation(); // before the PC's listener
    if (!event.repeat) savePicture();
  }, true);

  // Some systems give the page Print Screen's keyup only.
  let printScreenDown = false;
  window.addEventListener('keydown', event => {
    if (event.code !== 'PrintScreen' || !event.isTrusted) return;
    printScreenDown = true;
    if (programSaves()) return;
    event.preventDefault();
    event.stopImmediatePropagation(); // before the PC's listener
    savePicture();
  }, true);
  window.addEventListener('keyup', event => {
    if (event.code !== 'PrintScreen') return;
    if (!printScreenDown) savePicture();
    printScreenDown = false;
  }, true);

  // A tap types Space, typed as the keyboard types it: a keydown on the window.
  let pendingTap;
  canvas.addEventListener('click', event => {
    clearTimeout(pendingTap);
    if (preview || ended(window.mode13) || event.detail > 1) return;
    pendingTap = setTimeout(() => {
      if (!ended(window.mode13))
        window.dispatchEvent(new KeyboardEvent('keydown', {code: 'Space', key: ' '}));
    }, tapMs);
  });

  const fullscreenElement = () => document.fullscreenElement ?? document.webkitFullscreenElement;
  function toggleFullscreen() {
    const request = fullscreenElement()
        ? (document.exitFullscreen ?? document.webkitExitFullscreen).bind(document)
        : (stage.requestFullscreen ?? stage.webkitRequestFullscreen).bind(stage);
    Promise.resolve(request()).catch(() => {});
  }
  fullscreenButton.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  frame.addEventListener('dblclick', event => {
    clearTimeout(pendingTap);
    if (!preview && !fullscreenButton.hidden && event.target.tagName !== 'BUTTON') toggleFullscreen();
  });

  // A button keeps no focus, so that Space or Enter go to the PC rather than to it.
  const onPress = (button, action) => button.addEventListener('click', () => {
    button.blur();
    action();
  });
  onPress(fullscreenButton, toggleFullscreen);
  onPress(pictureButton, savePicture);
  onPress(element('again'), start);

  start();
})();
