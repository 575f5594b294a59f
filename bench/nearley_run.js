// The nearley peer of the recognition benchmark: reads a grammar and texts
// from JSON and recognises each text RUNS times, writing per text the
// median, least and most seconds and whether it was made.  The grammar is
// given as nearleyc compiles one (Grammar.fromCompiled), which is nearley's
// documented way to run a grammar fast; tokens are the words, fed as an array
// to the default lexer, and every rule's postprocessor gives null, so that no
// parse data is kept: recognition alone.
// Usage: node nearley_run.js INPUT.json RUNS   (nearley on NODE_PATH)
"use strict";
const fs = require("fs");
const nearley = require("nearley");

const [file, runsText] = process.argv.slice(2);
const runs = Math.max(1, Number.parseInt(runsText, 10) || 1);
const input = JSON.parse(fs.readFileSync(file, "utf8"));
const none = () => null;
const grammar = nearley.Grammar.fromCompiled({
  Lexer: undefined,
  ParserStart: input.start,
  ParserRules: input.rules.map((r) => ({
    name: r.name,
    symbols: r.symbols.map((s) => (s.word !== undefined ? { literal: s.word } : s.name)),
    postprocess: none,
  })),
});
const out = [];
for (const words of input.texts) {
  const times = [];
  let made = false;
  for (let k = 0; k < runs; ++k) {
    const start = process.hrtime.bigint();
    let parser;
    try {
      parser = new nearley.Parser(grammar);
      parser.feed(words);
      made = parser.results.length > 0;
    } catch (e) {
      made = false;  // nearley throws at a token no rule takes
    }
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  times.sort((a, b) => a - b);
  out.push(`${times[Math.floor(times.length / 2)].toFixed(9)}\t${times[0].toFixed(9)}\t${times[times.length - 1].toFixed(9)}\t${made ? 1 : 0}`);
}
process.stdout.write(out.join("\n") + "\n");
