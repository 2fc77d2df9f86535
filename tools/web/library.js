// JavaScript the game's program links in. SDL's audio, built outside emscripten's own port,
// calls two runtime helpers that only that port would pull in.
mergeInto(LibraryManager.library, {
  loom_sdl_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  loom_sdl_audio_helpers: function () {},
});
