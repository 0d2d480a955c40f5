#!/usr/bin/env python3
"""Where a cycle's instructions go: callgrind's instruction-level counts of two runs of the
profiling build (docs/performance.md, "How to reproduce"), of N and 2N cycles, each
instruction counted in the part of the cycle of the innermost function of ours that it was
inlined from (addr2line -i), the difference over N.

    cycle_parts.py GREATEST DIALOG_INPUT [CYCLES] [-- DIALOG_INPUT ARGS...]

for example  bench/cycle_parts.py build/prof/greatest build/bench/bench/dialog_input 10000 -- --wide
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

# The parts, by the names of the functions that make them; the first that an inlined
# instruction's chain names, innermost first, is its part; anything else is glue.
PARTS = [
    ('parse', ['parse_number', 'read_exact_decimal', 'exact_decimal', 'short_entry', 'long_entry', 'longer_entry',
               'entry_with_short_exponent', 'nearest_by_product', 'entry_state', 'read_plain_text', 'read_mapped']),
    ('format', ['format_number', 'format_with_more_digits', 'layout_', 'few_decimals', 'eight_decimals',
                'scaled_decimal', 'digits_of', 'shortest_decimal']),
    ('texts', ['write_text', 'place_text', 'reserve_output', 'in_reserved_room', 'add_reserved_text',
               'next_reserved_byte', 'write_result_line', 'write_line']),
    ('lines', ['read_whole_line', 'read_line', 'take_buffered_line', 'read_line_slowly', 'next_piece',
               'note_line_state', 'take_line', 'find_line_end']),
]


def instruction_counts(greatest, input_path, out_path):
    with open(input_path, 'rb') as stdin:
        subprocess.run(['valgrind', '--tool=callgrind', '--dump-instr=yes', '--callgrind-out-file=' + out_path,
                        greatest], stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    counts = collections.Counter()
    last = 0
    after_call = False
    with open(out_path) as lines:
        for line in lines:
            if line.startswith('calls='):
                after_call = True  # the next line is the call's inclusive cost, not this instruction's
                continue
            if not line or line[0] not in '+-*0123456789':
                continue
            fields = line.split()
            position = fields[0]
            if position.startswith('0x'):
                address = int(position, 16)
            elif position.startswith('+'):
                address = last + int(position[1:])
            elif position.startswith('-'):
                address = last - int(position[1:])
            elif position == '*':
                address = last
            else:
                continue
            last = address
            if after_call:
                after_call = False
                continue
            if len(fields) >= 2:
                counts[address] += int(fields[-1])
    return counts


def parts_of(greatest, addresses):
    output = subprocess.run(['addr2line', '-a', '-i', '-f', '-C', '-e', greatest] + ['0x%x' % a for a in addresses],
                            capture_output=True, text=True, check=True).stdout
    chains = {}
    address = None
    for line in output.splitlines():
        if re.match(r'^0x[0-9a-f]+$', line):
            address = int(line, 16)
            chains[address] = []
        elif address is not None and not re.match(r'^(\?\?|/|[^ ]*:\d+|[^ ]*:\?)', line):
            chains[address].append(line)
    part = {}
    for address, chain in chains.items():
        part[address] = next((name for function in chain for name, keys in PARTS
                              if any(key in function for key in keys)), 'glue')
    return part


def main():
    args = sys.argv[1:]
    extra = args[args.index('--') + 1:] if '--' in args else []
    args = args[:args.index('--')] if '--' in args else args
    greatest, dialog_input = args[0], args[1]
    cycles = int(args[2]) if len(args) > 2 else 10000
    with tempfile.TemporaryDirectory() as work:
        totals = []
        for n in (cycles, 2 * cycles):
            input_path = os.path.join(work, 'input')
            with open(input_path, 'wb') as stdin:
                subprocess.run([dialog_input, str(n)] + extra, stdout=stdin, check=True)
            counts = instruction_counts(greatest, input_path, os.path.join(work, 'callgrind.out'))
            part = parts_of(greatest, sorted(counts))
            by_part = collections.Counter()
            for address, count in counts.items():
                by_part[part.get(address, 'glue')] += count
            totals.append(by_part)
    print('instructions per cycle, runs of %d and %d cycles' % (cycles, 2 * cycles))
    for name in [p for p, _ in PARTS] + ['glue']:
        print('%-8s %6.0f' % (name, (totals[1][name] - totals[0][name]) / cycles))
    print('%-8s %6.0f' % ('total', (sum(totals[1].values()) - sum(totals[0].values())) / cycles))


if __name__ == '__main__':
    main()
