// Writes src/number_text/powers_of_ten.hpp: 10^e for every decimal exponent that the
// shortest-digits search of format_number.cpp scales by and every one that the reading of
// exact_decimal.cpp multiplies by, each as a 128-bit integer g with 2^127 <= g < 2^128
// and g x 2^r just above 10^e:
//
//   r = floor(log2(10^e)) - 127,   g = floor(10^e / 2^r) + 1
//
// so that g x 2^r - 10^e lies in (0, 2^r]: the error is one-sided and below one unit of
// g's last bit, which the search relies on; the reading takes g - 1, 10^e truncated.
// Exact integer arithmetic (BigInt) only.
// It also checks the integer formulas for floor(log10(2^q)), floor(log10(3/4 x 2^q)) and
// floor(log2(10^e)) that format_number.cpp uses instead of logarithms, over every
// exponent they are used for.
//
//   node tools/powers_of_ten/generate.mjs           write the header
//   node tools/powers_of_ten/generate.mjs --check   fail when the header differs

import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const headerPath = path.join(repoRoot, 'src', 'number_text', 'powers_of_ten.hpp');

// Binary exponents q of binary64 values c x 2^q (c an integer below 2^53).
const Q_MIN = -1074;
const Q_MAX = 971;

// Decimal exponents q of a reading's significand w x 10^q (1 <= w < 2^64) that can give a
// finite nonzero binary64 value: w x 10^-343 < 2^64 x 10^-343 is below half the smallest
// subnormal, 2^-1075, and 10^309 is past the largest finite value.
const READ_MIN = -342;
const READ_MAX = 308;

function fail(message) {
  console.error(`generate.mjs: ${message}`);
  process.exit(1);
}

const bitLength = (n) => n.toString(2).length;
const pow = (base, exponent) => BigInt(base) ** BigInt(exponent);

// Exact floor(log10(a / b)) for positive integers a, b.
function floorLog10(a, b) {
  let k = 0;
  if (a >= b) {
    while (a >= b * pow(10, k + 1)) ++k;
  } else {
    while (a * pow(10, -k) < b) --k;
  }
  return k;
}

// Exact floor(log10(2^q x numerator / denominator)).
function floorLog10Pow2(q, numerator = 1n, denominator = 1n) {
  return q >= 0 ? floorLog10(pow(2, q) * numerator, denominator) : floorLog10(numerator, pow(2, -q) * denominator);
}

// Exact floor(log2(10^e)).
function floorLog2Pow10(e) {
  // 10^e is a power of two only for e = 0.
  return e >= 0 ? bitLength(pow(10, e)) - 1 : -bitLength(pow(10, -e));
}

// The formulas of format_number.cpp, with JavaScript's arithmetic shift on 32-bit
// integers standing for C++'s on int (the products stay far below 2^31).
const log10Pow2 = (q) => (q * 1262611) >> 22;
const log10ThreeQuartersPow2 = (q) => (q * 1262611 - 524031) >> 22;
const log2Pow10 = (e) => (e * 1741647) >> 19;

function checkFormulas() {
  let kMin = Infinity;
  let kMax = -Infinity;
  for (let q = Q_MIN; q <= Q_MAX; ++q) {
    const k = floorLog10Pow2(q);
    if (log10Pow2(q) !== k) fail(`floor(log10(2^${q})) is ${k}, the formula gives ${log10Pow2(q)}`);
    const k34 = floorLog10Pow2(q, 3n, 4n);
    if (log10ThreeQuartersPow2(q) !== k34) {
      fail(`floor(log10(3/4 x 2^${q})) is ${k34}, the formula gives ${log10ThreeQuartersPow2(q)}`);
    }
    kMin = Math.min(kMin, k, k34);
    kMax = Math.max(kMax, k, k34);
  }
  // The search scales by 10^-k; the reading by 10^q.
  const eMin = Math.min(-kMax, READ_MIN);
  const eMax = Math.max(-kMin, READ_MAX);
  for (let e = eMin; e <= eMax; ++e) {
    if (log2Pow10(e) !== floorLog2Pow10(e)) {
      fail(`floor(log2(10^${e})) is ${floorLog2Pow10(e)}, the formula gives ${log2Pow10(e)}`);
    }
  }
  return { eMin, eMax };
}

// g for 10^e, as described at the top.
function scaledPowerOfTen(e) {
  const r = floorLog2Pow10(e) - 127;
  let g;
  if (e >= 0) {
    g = r >= 0 ? pow(10, e) / pow(2, r) : pow(10, e) * pow(2, -r);
  } else {
    g = pow(2, -r) / pow(10, -e);
  }
  g += 1n;
  if (bitLength(g) !== 128) fail(`10^${e} scaled to ${bitLength(g)} bits, not 128`);
  return g;
}

function hex64(n) {
  return '0x' + n.toString(16).toUpperCase().padStart(16, '0');
}

function header({ eMin, eMax }) {
  const lines = [];
  lines.push('// Internal to number_text: 128-bit powers of ten. Generated: do not edit.');
  lines.push('// Regenerate with `node tools/powers_of_ten/generate.mjs` (exact integer arithmetic,');
  lines.push('// no input data); CTest checks that this file is what it makes.');
  lines.push('//');
  lines.push('// 10^e for e from ' + eMin + ' to ' + eMax + ', each as the 128-bit integer');
  lines.push('// g = floor(10^e / 2^r) + 1 with r = floor(log2(10^e)) - 127, so 2^127 <= g < 2^128');
  lines.push('// and g x 2^r exceeds 10^e by at most 2^r.');
  lines.push('');
  lines.push('#pragma once');
  lines.push('');
  lines.push('#include <array>');
  lines.push('#include <cstdint>');
  lines.push('');
  lines.push('namespace greatest::powers_of_ten {');
  lines.push('');
  lines.push('struct scaled_power {');
  lines.push('    std::uint64_t high;');
  lines.push('    std::uint64_t low;');
  lines.push('};');
  lines.push('');
  lines.push(`inline constexpr int smallest_power = ${eMin};`);
  lines.push(`inline constexpr int largest_power = ${eMax};`);
  lines.push('');
  lines.push(`// Entry i is 10^(smallest_power + i).`);
  lines.push(`inline constexpr std::array<scaled_power, ${eMax - eMin + 1}> table = {{`);
  const mask = (1n << 64n) - 1n;
  for (let e = eMin; e <= eMax; ++e) {
    const g = scaledPowerOfTen(e);
    lines.push(`    {${hex64(g >> 64n)}, ${hex64(g & mask)}},  // 10^${e}`);
  }
  lines.push('}};');
  lines.push('');
  lines.push('}  // namespace greatest::powers_of_ten');
  return lines.join('\n') + '\n';
}

const text = header(checkFormulas());
if (process.argv.includes('--check')) {
  let current = '';
  try {
    current = await readFile(headerPath, 'utf8');
  } catch {
    fail('src/number_text/powers_of_ten.hpp is missing; run `node tools/powers_of_ten/generate.mjs`.');
  }
  if (current !== text) {
    fail('src/number_text/powers_of_ten.hpp is not what the generator makes; run `node tools/powers_of_ten/generate.mjs`.');
  }
  console.log('src/number_text/powers_of_ten.hpp is current.');
} else {
  await writeFile(headerPath, text);
  console.log('wrote src/number_text/powers_of_ten.hpp');
}
