#!/usr/bin/env python3
"""Protocol table compiler.

Reads one module's message table (a .inc file of X-macro rows) and writes a
C++ header and source with:
  - the constant formats (MsgFormat words) of every row,
  - the client's tables (side 0) and their registration from a static
    initialiser, and the server's view (side 1, directions swapped) for
    loopback servers,
  - the interface of the module's client (one operation per handler target),
    the handler thunks of rows whose arguments are plain field expressions,
  - a description of every row's fields and bounds,
and a recording fake of the client interface (header and source) that stores
each call with its arguments by value.

Rows:
  MSG_MODULE(Name, channel)                     registered from a static initialiser
  MSG_MODULE(Name, channel, by_call)            registered by NameProtoRegister()
  MSG_MODULE(Name, channel, by_call, slot N)    the client is the current context's
                                                property slot N, made by a factory that
                                                NameProtoHook() puts in the slot's
                                                constructor and destructor
  MSG_OP(Op, "kinds")                           declares an operation that only handlers
                                                written by hand call; kinds: u32,
                                                words N, words aK, words M*aK (K: an
                                                earlier u32 argument), text N, f32,
                                                point (x, y, layer, 0), atext N (an
                                                8-bit text of at most N bytes)
  MSG_IN(id, "fields", Target, "arguments")    incoming, handled by a thunk
  MSG_IN(id, "fields", Target, "arguments", Check)  Check(record, user) runs
                                                first; its 0 fails the message
  MSG_IN_HAND(id, "fields", Handler)            incoming, handler written by hand
  MSG_OUT(id, "fields", Sender, "arguments")    outgoing (the sender is listed, not generated)
  MSG_OUT_HAND(id, "fields", Sender)
Field notations: "f1 STR32; f2-f7 INT4", "INT 4 (cmd); STRING 64 x2; BYTES_ALT 20",
"COUNT 0/64 + ARRAY", "f2 COUNT48x4; f3 ARRAY", "f1 DWORD(kind 5)", "GROUP 11".
An argument &fN of a GROUP field passes its repeat count and every repeat, when
the fields after it are all integers (one word each).
A malformed row stops the build with file:line: message.
"""
import re
import sys

T_DWORD, T_FLOAT, T_VEC2, T_VEC3, T_INT, T_BYTES, T_ARRAY, T_STRING, T_INT_ALT, T_BYTES_ALT, T_ARRAY_ALT, T_COUNT, T_GROUP = range(13)
TYPE_NAMES = ['MSG_FIELD_DWORD', 'MSG_FIELD_FLOAT', 'MSG_FIELD_VEC2', 'MSG_FIELD_VEC3', 'MSG_FIELD_INT', 'MSG_FIELD_BYTES',
              'MSG_FIELD_ARRAY', 'MSG_FIELD_STRING', 'MSG_FIELD_INT_ALT', 'MSG_FIELD_BYTES_ALT', 'MSG_FIELD_ARRAY_ALT',
              'MSG_FIELD_COUNT', 'MSG_FIELD_GROUP']


class RowError(Exception):
    pass


class Field:
    def __init__(self, ftype, nibble=0, param=0):
        self.type, self.nibble, self.param = ftype, nibble, param
        self.offset = None      # byte offset in the record (None inside a group)
        self.count_of = None    # for an array: the index of its count field
        self.in_group = False

    @property
    def code(self):
        return self.type | self.nibble << 4 | self.param << 8

    def slot(self, fields):
        t = self.type
        if t in (T_DWORD, T_FLOAT, T_INT, T_INT_ALT, T_COUNT, T_GROUP):
            return 4
        if t == T_VEC2:
            return 8
        if t == T_VEC3:
            return 12
        if t in (T_BYTES, T_BYTES_ALT):
            return self.param
        if t == T_STRING:
            return self.param * 2
        if t in (T_ARRAY, T_ARRAY_ALT):
            c = fields[self.count_of]
            return c.param << c.nibble
        raise AssertionError(t)


KIND_DEFAULT = {'DWORD': 1, 'FLOAT': 0, 'VEC2': 1, 'VEC3': 0}
TIMES = r'(?:\s*[x\u00d7]\s*(\d+))?'


def parse_kind(text):
    """One field kind in any notation -> list of Field (a COUNT + ARRAY gives two)."""
    s = text.strip()
    m = re.fullmatch(r'(DWORD|FLOAT|VEC2|VEC3)(?:\s*\(\s*kind\s+(\d+)\s*\))?', s)
    if m:
        kind = int(m.group(2)) if m.group(2) else KIND_DEFAULT[m.group(1)]
        if kind > 15:
            raise RowError('kind %d does not fit 4 bits' % kind)
        return [Field({'DWORD': T_DWORD, 'FLOAT': T_FLOAT, 'VEC2': T_VEC2, 'VEC3': T_VEC3}[m.group(1)], kind)]
    m = re.fullmatch(r'(INT|INT_ALT)\s*(\d+)', s)
    if m:
        return [Field(T_INT if m.group(1) == 'INT' else T_INT_ALT, 0, int(m.group(2)))]
    m = re.fullmatch(r'(BYTES|BYTES_ALT)\s*(\d+)', s)
    if m:
        return [Field(T_BYTES if m.group(1) == 'BYTES' else T_BYTES_ALT, 0, int(m.group(2)))]
    m = re.fullmatch(r'(?:STR|STRING)\s*(\d+)', s)
    if m:
        return [Field(T_STRING, 1, int(m.group(1)))]
    m = re.fullmatch(r'COUNT\s*(\d+)\s*[x\u00d7]\s*(\d+)', s)  # COUNTn x s: n elements of s bytes
    if m:
        size = int(m.group(2))
        if size not in (1, 2, 4, 8, 16):
            raise RowError('element size %d is not a power of two' % size)
        return [Field(T_COUNT, size.bit_length() - 1, int(m.group(1)))]
    m = re.fullmatch(r'COUNT\s+(\d+)\s*/\s*(\d+)\s*\+\s*(ARRAY|ARRAY_ALT)', s)  # COUNT s/c + ARRAY
    if m:
        return [Field(T_COUNT, int(m.group(1)), int(m.group(2))),
                Field(T_ARRAY if m.group(3) == 'ARRAY' else T_ARRAY_ALT)]
    if s in ('ARRAY', 'ARRAY_ALT'):
        return [Field(T_ARRAY if s == 'ARRAY' else T_ARRAY_ALT)]
    m = re.fullmatch(r'GROUP\s*(\d+)', s)
    if m:
        return [Field(T_GROUP, 0, int(m.group(1)))]
    raise RowError('unknown field kind "%s"' % s)


def parse_fields(text):
    fields = []
    if text.strip() in ('', '-', '\u2013'):
        return fields
    for item in text.split(';'):
        item = item.strip()
        if not item:
            raise RowError('empty field between semicolons')
        item = re.sub(r'\s*\([a-z][a-z ]*\)\s*', ' ', item).strip()  # notes such as (cmd)
        m = re.fullmatch(r'f(\d+)(?:\s*-\s*f(\d+))?\s+(.*)', item)
        names = None
        if m:
            first, last = int(m.group(1)), int(m.group(2) or m.group(1))
            item = m.group(3)
            if first != len(fields) + 1 or last < first:
                raise RowError('field f%d out of order (expected f%d)' % (first, len(fields) + 1))
            names = last - first + 1
        times = 1
        rep = re.fullmatch(r'(.*?)\s*[x\u00d7]\s*(\d+)', item)
        if rep and not re.fullmatch(r'COUNT\s*\d+\s*[x\u00d7]\s*\d+', item):
            item, times = rep.group(1), int(rep.group(2))
        one = parse_kind(item)
        if names and times == 1 and len(one) == 1:
            times = names
        new = [Field(f.type, f.nibble, f.param) for _ in range(times) for f in one]
        if names and len(new) != names:
            raise RowError('%d field names for %d fields' % (names, len(new)))
        fields.extend(new)
    # Link arrays to counts and lay out the record.
    offset = 4
    grouped = False
    for i, f in enumerate(fields):
        if f.type in (T_ARRAY, T_ARRAY_ALT):
            if i == 0 or fields[i - 1].type != T_COUNT:
                raise RowError('f%d: an array must follow its count' % (i + 1))
            f.count_of = i - 1
        f.in_group = grouped
        f.offset = None if grouped else offset
        if not grouped:
            offset += f.slot(fields)
        if f.type == T_GROUP:
            grouped = True
    return fields


ROW_RE = re.compile(r'^\s*(MSG_MODULE|MSG_IN|MSG_IN_HAND|MSG_OUT|MSG_OUT_HAND|MSG_OP)\s*\((.*)\)\s*(?://.*)?$')


def split_args(text):
    out, depth, cur, quote = [], 0, '', False
    for ch in text:
        if ch == '"':
            quote = not quote
        if not quote and ch in '({':
            depth += 1
        if not quote and ch in ')}':
            depth -= 1
        if ch == ',' and depth == 0 and not quote:
            out.append(cur.strip())
            cur = ''
        else:
            cur += ch
    out.append(cur.strip())
    return out


def unquote(s):
    if len(s) < 2 or s[0] != '"' or s[-1] != '"':
        raise RowError('expected a quoted text, got %s' % s)
    return s[1:-1]


class Row:
    pass


def parse_op_kinds(text):
    """The argument kinds of an operation declared by MSG_OP -> list of Arg."""
    args = []
    for i, k in enumerate([x.strip() for x in text.split(',')] if text.strip() else []):
        m = re.fullmatch(r'words\s+(?:(\d+)\s*\*\s*)?a(\d+)', k)
        if m:
            j = int(m.group(2))
            if j >= i or args[j].ctype != 'uint32_t':
                raise RowError('%s: a%d is not an earlier u32 argument' % (k, j))
            length = 'size_t{a%d}%s' % (j, ' * %s' % m.group(1) if m.group(1) else '')
            args.append(Arg(None, 'const uint32_t*', 'words', length))
            continue
        m = re.fullmatch(r'(words|text)\s+(\d+)', k)
        if m:
            args.append(Arg(None, 'const uint32_t*' if m.group(1) == 'words' else 'const wchar*', m.group(1), m.group(2)))
            continue
        if k == 'u32':
            args.append(Arg(None, 'uint32_t', 'u32'))
            continue
        if k == 'f32':
            args.append(Arg(None, 'float', 'float'))
            continue
        if k == 'point':
            args.append(Arg(None, 'const MsgPoint*', 'words', '4'))
            continue
        m = re.fullmatch(r'atext\s+(\d+)', k)
        if m:
            args.append(Arg(None, 'const char*', 'atext', m.group(1)))
            continue
        raise RowError('unknown operation argument kind "%s"' % k)
    return args


ops_declared = []


def parse_table(path):
    module = None
    rows = []
    with open(path, encoding='utf-8') as fh:
        lines = fh.read().split('\n')
    i = 0
    while i < len(lines):
        lineno = i + 1
        line = lines[i]
        i += 1
        while line.rstrip().endswith('\\'):
            line = line.rstrip()[:-1] + ' ' + lines[i].strip()
            i += 1
        s = line.strip()
        if not s or s.startswith('//'):
            continue
        try:
            m = ROW_RE.match(s)
            if not m:
                raise RowError('not a table row')
            kind, args = m.group(1), split_args(m.group(2))
            if kind == 'MSG_MODULE':
                slot = re.fullmatch(r'slot\s+(\d+)', args[3]) if len(args) == 4 else None
                if len(args) not in (2, 3, 4) or not re.fullmatch(r'[A-Z][A-Za-z0-9]*', args[0]) or \
                        (len(args) >= 3 and args[2] != 'by_call') or (len(args) == 4 and not slot):
                    raise RowError('MSG_MODULE(Name, channel), MSG_MODULE(Name, channel, by_call) or '
                                   'MSG_MODULE(Name, channel, by_call, slot N)')
                module = (args[0], int(args[1], 0), len(args) >= 3, int(slot.group(1)) if slot else None)
                continue
            if kind == 'MSG_OP':
                if len(args) != 2 or not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', args[0]):
                    raise RowError('MSG_OP(Op, "kinds")')
                ops_declared.append((lineno, args[0], parse_op_kinds(unquote(args[1]))))
                continue
            want = 4 if kind in ('MSG_IN', 'MSG_OUT') else 3
            check = None
            if kind == 'MSG_IN' and len(args) == 5:
                check = args.pop()
                if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', check):
                    raise RowError('check "%s" is not a name' % check)
            if len(args) != want:
                raise RowError('%s takes %d arguments, got %d' % (kind, want, len(args)))
            r = Row()
            r.line, r.kind = lineno, kind
            r.incoming = kind.startswith('MSG_IN')
            r.hand = kind.endswith('_HAND')
            if not re.fullmatch(r'\d+', args[0]):
                raise RowError('message id "%s" is not a number' % args[0])
            r.id = int(args[0])
            if r.id > 0x7FFF:
                raise RowError('message id %d above 32767' % r.id)
            r.fields_text = unquote(args[1])
            r.fields = parse_fields(r.fields_text)
            if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', args[2]):
                raise RowError('target "%s" is not a name' % args[2])
            r.target = args[2]
            r.check = check
            r.args_text = unquote(args[3]) if want == 4 else None
            check_rules(r)
            rows.append(r)
        except (RowError, ValueError) as e:
            sys.stderr.write('%s:%d: error: %s\n' % (path, lineno, e))
            sys.exit(1)
    if module is None:
        sys.stderr.write('%s:1: error: no MSG_MODULE row\n' % path)
        sys.exit(1)
    seen = {}
    for r in rows:
        key = (r.incoming, r.id)
        if key in seen:
            sys.stderr.write('%s:%d: error: %s id %d already on line %d\n' % (
                path, r.line, 'incoming' if r.incoming else 'outgoing', r.id, seen[key]))
            sys.exit(1)
        seen[key] = r.line
    return module, rows


def check_rules(r):
    """The rules that the registration enforces, found earlier at build time."""
    groups = 0
    for i, f in enumerate(r.fields):
        n = i + 1
        if f.nibble > 15 or f.param >= 1 << 24:
            raise RowError('f%d: %s does not fit its field code' % (n, 'the nibble' if f.nibble > 15 else 'the parameter'))
        if f.type == T_STRING and (f.param < 2 or f.param % 2):
            raise RowError('f%d: string maximum %d must be even and at least 2' % (n, f.param))
        if f.type in (T_INT, T_INT_ALT) and not 1 <= f.param <= 4:
            raise RowError('f%d: integer width %d' % (n, f.param))
        if f.type in (T_BYTES, T_BYTES_ALT) and f.param < 1:
            raise RowError('f%d: byte count 0' % n)
        if f.type == T_COUNT and (i + 1 >= len(r.fields) or r.fields[i + 1].type not in (T_ARRAY, T_ARRAY_ALT)):
            raise RowError('f%d: a count must be followed by its array' % n)
        if f.type == T_GROUP:
            groups += 1
            if groups > 1 or not 1 <= f.param <= 128 or i + 1 == len(r.fields):
                raise RowError('f%d: a group needs 1-128 repeats, fields after it, and no second group' % n)


# ---- Arguments --------------------------------------------------------------

class Arg:
    """One argument of a handler target: how the thunk computes it, its C++
    type, and how the recording fake stores it."""
    def __init__(self, expr, ctype, store, length=None):
        self.expr, self.ctype, self.store, self.length = expr, ctype, store, length


def field_ref(r, name):
    m = re.fullmatch(r'f(\d+)', name.strip())
    if not m:
        raise RowError('"%s" is not a field' % name)
    n = int(m.group(1))
    if not 1 <= n <= len(r.fields):
        raise RowError('f%d: the row has %d fields' % (n, len(r.fields)))
    f = r.fields[n - 1]
    if f.in_group:
        raise RowError('f%d repeats in a group: write the handler by hand' % n)
    return n, f


def aligned(elem, offset, count):
    """A slot read as `count` values of `elem`, copied for the call into
    storage aligned for them: a slot after an odd-length bytes field, or in a
    record at any address, may not be."""
    return 'MsgRecCopy<%s, %d>(rec, %d).Ptr()' % (elem, count, offset)


def value_of(n, f):
    if f.type == T_FLOAT:
        return 'MsgRecFloat(rec, %d)' % f.offset, 'float'
    if f.type in (T_DWORD, T_INT, T_INT_ALT, T_COUNT, T_GROUP):
        return 'MsgRecU32(rec, %d)' % f.offset, 'uint32_t'
    raise RowError('f%d has no single value: pass &f%d' % (n, n))


def parse_arg(r, text, index, args_so_far):
    t = text.strip()
    if t == 'null':
        return Arg('nullptr', 'const void*', 'null')
    if re.fullmatch(r'-?\d+', t):
        return Arg('%su' % t if not t.startswith('-') else 'static_cast<uint32_t>(%s)' % t, 'uint32_t', 'u32')
    m = re.fullmatch(r'(\d+)\s*[x\u00d7*]\s*(f\d+)', t)
    if m:
        n, f = field_ref(r, m.group(2))
        expr, ctype = value_of(n, f)
        if ctype != 'uint32_t':
            raise RowError('%s: a multiple of a float' % t)
        return Arg('%su * %s' % (m.group(1), expr), 'uint32_t', 'u32')
    m = re.fullmatch(r'pt\(\s*(f\d+)\s*,\s*(f\d+)\s*\)', t)
    if m:
        na, fa = field_ref(r, m.group(1))
        nb, fb = field_ref(r, m.group(2))
        if fa.type != T_VEC2 or fb.type not in (T_INT, T_INT_ALT, T_DWORD):
            raise RowError('%s: pt takes a VEC2 field and an integer field' % t)
        return Arg('MsgRecPoint(rec, %d, %d).Ptr()' % (fa.offset, fb.offset), 'const MsgPoint*', 'words', '4')
    m = re.fullmatch(r'&\(\s*(f\d+)\s*(?:\u2026|\.\.\.)\s*(f\d+)\s*\)', t)
    if m:
        na, fa = field_ref(r, m.group(1))
        nb, fb = field_ref(r, m.group(2))
        if nb < na:
            raise RowError('%s: the run ends before it starts' % t)
        run = r.fields[na - 1:nb]
        size = fb.offset + fb.slot(r.fields) - fa.offset
        if all(f.type in (T_DWORD, T_INT, T_INT_ALT, T_COUNT) for f in run):
            return Arg(aligned('uint32_t', fa.offset, size // 4), 'const uint32_t*', 'words', str(size // 4))
        return Arg('MsgRecAt(rec, %d)' % fa.offset, 'const uint8_t*', 'bytes', str(size))
    m = re.fullmatch(r'&\{(.*)\}', t)
    if m:
        items = []
        for x in m.group(1).split(','):
            rm = re.fullmatch(r'\s*f(\d+)\s*(?:\u2026|\.\.\.)\s*f(\d+)\s*', x)
            if rm:
                items += ['f%d' % k for k in range(int(rm.group(1)), int(rm.group(2)) + 1)]
            else:
                items.append(x.strip())
        words = []
        for it in items:
            if re.fullmatch(r'\d+', it):
                words.append('%su' % it)
                continue
            n, f = field_ref(r, it)
            expr, ctype = value_of(n, f)
            words.append(expr if ctype == 'uint32_t' else 'MsgRecU32(rec, %d)' % f.offset)
        return Arg('MsgRecWords<%d>{{%s}}.Ptr()' % (len(words), ', '.join(words)), 'const uint32_t*', 'words', str(len(words)))
    m = re.fullmatch(r'&(f\d+)', t)
    if m:
        n, f = field_ref(r, m.group(1))
        at = 'MsgRecAt(rec, %d)' % f.offset
        if f.type == T_GROUP:
            after = r.fields[n:]
            if not all(g.type in (T_DWORD, T_INT, T_INT_ALT) for g in after):
                raise RowError('f%d: a group passed whole holds integers only' % n)
            expr = 'MsgRecGroupCopy<%d, %d>(rec, %d).Ptr()' % (f.param, len(after), f.offset)
            return Arg(expr, 'const uint32_t*', 'group', (f.param, len(after)))
        if f.type == T_STRING:
            return Arg(aligned('wchar', f.offset, f.param), 'const wchar*', 'text', str(f.param))
        if f.type in (T_ARRAY, T_ARRAY_ALT):
            cn = f.count_of + 1
            c = r.fields[f.count_of]
            a = Arg(at, 'const void*', 'array', (cn, 1 << c.nibble, f.slot(r.fields)))
            a.offset = f.offset
            return a
        if f.type in (T_BYTES, T_BYTES_ALT):
            return Arg(at, 'const uint8_t*', 'bytes', str(f.param))
        if f.type in (T_VEC2, T_VEC3):
            return Arg(aligned('float', f.offset, f.slot(r.fields) // 4), 'const float*', 'floats', str(f.slot(r.fields) // 4))
        return Arg(aligned('uint32_t', f.offset, 1), 'const uint32_t*', 'words', '1')
    if re.fullmatch(r'f\d+', t):
        n, f = field_ref(r, t)
        expr, ctype = value_of(n, f)
        return Arg(expr, ctype, 'u32' if ctype == 'uint32_t' else 'float')
    raise RowError('argument "%s" is not a plain field expression: mark the row as written by hand' % t)


def row_args(r):
    text = r.args_text.strip()
    if not text:
        return []
    args = []
    parts = split_args(text)
    for i, p in enumerate(parts):
        args.append(parse_arg(r, p, i, args))
    # Arrays are recorded by their count, which must be passed as fN or k x fN.
    for a in args:
        if a.store == 'array':
            cn, esize, slot = a.length
            src = None
            for j, p in enumerate(parts):
                pm = re.fullmatch(r'(?:(\d+)\s*[x\u00d7*]\s*)?f(\d+)', p.strip())
                if pm and int(pm.group(2)) == cn:
                    src = (j, int(pm.group(1)) if pm.group(1) else None)
            if src is None:
                raise RowError('the count f%d of an array argument is not an argument: write the handler by hand' % cn)
            j, mult = src
            # k x fN is a byte length; fN alone counts elements.
            # Never more than the slot holds, whatever count the caller passes.
            a.length = 'std::min<size_t>(%s, %d)' % ('a%d' % j if mult else 'size_t{a%d} * %d' % (j, esize), slot)
            elem = {2: 'uint16_t', 4: 'uint32_t'}.get(esize)
            a.ctype = 'const %s*' % (elem or 'uint8_t')
            a.expr = aligned(elem, a.offset, slot // esize) if elem else a.expr
    return args


# ---- Output -----------------------------------------------------------------

def fmt_words(r):
    return [str(r.id)] + ['0x%X' % f.code for f in r.fields]


def generate(table, module, rows, out_h, out_cpp, fake_h, fake_cpp):
    name, channel, by_call, slot = module
    client = name + 'Client'
    ops = {}
    for line, op, args in ops_declared:
        r = Row()
        r.line, r.args = line, args
        if op in ops:
            sys.stderr.write('%s:%d: error: %s declared twice\n' % (table, line, op))
            sys.exit(1)
        ops[op] = (tuple(a.ctype for a in args), r)
    thunk_rows = [r for r in rows if r.incoming and not r.hand]
    for r in thunk_rows:
        try:
            r.args = row_args(r)
        except RowError as e:
            sys.stderr.write('%s:%d: error: %s\n' % (table, r.line, e))
            sys.exit(1)
        sig = tuple(a.ctype for a in r.args)
        if r.target in ops and ops[r.target][0] != sig:
            sys.stderr.write('%s:%d: error: %s takes other arguments on line %d\n' % (table, r.line, r.target, ops[r.target][1].line))
            sys.exit(1)
        ops.setdefault(r.target, (sig, r))
    hand_in = sorted({r.target for r in rows if r.incoming and r.hand})

    h = []
    h.append('// Generated from %s by tools/msg_proto.py. Do not edit.' % table.split('/')[-1])
    h.append('#pragma once')
    h.append('#include "Net/Msg/MsgProtoApi.h"\n')
    h.append('constexpr uint32_t %s_CHANNEL = 0x%X;\n' % (name.upper(), channel))
    h.append('// The %s client: one operation per message target. Every argument comes' % name)
    h.append('// from the server: the client validates what it uses.')
    h.append('class %s {\n public:\n  virtual ~%s() = default;' % (client, client))
    for op, (sig, r) in sorted(ops.items()):
        params = ', '.join('%s a%d' % (t, i) for i, t in enumerate(sig))
        h.append('  virtual void %s(%s) = 0;' % (op, params))
    h.append('};')
    if slot is None:
        h.append('// The client that the thunks call; null drops the messages.')
    else:
        h.append('// The client that the thunks call: the current context\'s property slot %d;' % slot)
        h.append('// null drops the messages. Set replaces the slot\'s value in the current block;')
        h.append('// a client put there by Set is taken out again before the block ends, since')
        h.append('// the slot\'s destructor hands what it finds to the factory.')
    h.append('void %sSet(%s* client);' % (client, client))
    h.append('%s* %sGet();\n' % (client, client))
    if slot is not None:
        h.append('// Makes the client of each new context; the client\'s subsystem installs it')
        h.append('// (tests too). Without one, contexts get no client.')
        h.append('struct %sFactory {' % client)
        h.append('  %s* (*create)();' % client)
        h.append('  void (*destroy)(%s* client);' % client)
        h.append('};')
        h.append('void %sSetFactory(const %sFactory* factory);' % (client, client))
        h.append('// Registers the constructor and destructor of slot %d, which go through the factory.' % slot)
        h.append('void %sProtoHook();\n' % name)
    if by_call:
        h.append('// The client side (side 0) of the channel, registered and removed by call.')
        h.append('void %sProtoRegister();' % name)
        h.append('void %sProtoUnregister();' % name)
    for op in hand_in:
        h.append('int %s(void* record, void* user);  // written by hand' % op)
    for ck in sorted({r.check for r in thunk_rows if r.check}):
        h.append('int %s(void* record, void* user);  // written by hand, runs before the client' % ck)
    h.append('// The server\'s view (side 1) for loopback servers: every message it')
    h.append('// receives goes to `handler`.')
    h.append('void %sProtoRegisterServer(MsgHandlerFn handler);' % name)
    h.append('void %sProtoUnregisterServer();' % name)
    h.append('// The fields of each row, for tests and fuzz targets.')
    h.append('extern const MsgRowDesc g_%sRows[];' % name)
    h.append('extern const uint32_t g_%sRowCount;' % name)
    open(out_h, 'w').write('\n'.join(h) + '\n')

    c = []
    c.append('// Generated from %s by tools/msg_proto.py. Do not edit.' % table.split('/')[-1])
    c.append('#include "%s"\n' % out_h.split('/')[-1])
    if slot is not None:
        c.append('#include "Base/rtl/PropApi.h"\n')
    c.append('namespace {')
    for r in rows:
        c.append('// line %d: %s %s' % (r.line, r.target, r.fields_text))
        c.append('constexpr uint32_t k%s%d[] = {%s};' % ('In' if r.incoming else 'Out', r.id, ', '.join(fmt_words(r))))
    if slot is None:
        c.append('%s* s_client = nullptr;' % client)
    else:
        c.append('const %sFactory* s_factory = nullptr;' % client)
        c.append('void* SlotCreate() { return s_factory ? s_factory->create() : nullptr; }')
        c.append('void SlotDestroy(void* client) {')
        c.append('  if (client && s_factory) s_factory->destroy(static_cast<%s*>(client));' % client)
        c.append('}')
    for r in thunk_rows:
        c.append('int Thunk%d(void* record, void*%s) {' % (r.id, ' user' if r.check else ''))
        if r.check:
            c.append('  if (!%s(record, user)) return 0;' % r.check)
        c.append('  const uint8_t* rec = static_cast<const uint8_t*>(record);')
        c.append('  (void)rec;')
        c.append('  if (%s* client = %sGet()) client->%s(%s);' % (client, client, r.target, ', '.join(a.expr for a in r.args)))
        c.append('  return 1;\n}')
    c.append('constexpr MsgFormatEntry kOut[] = {')
    for r in rows:
        if not r.incoming:
            c.append('    {kOut%d, %d},' % (r.id, len(r.fields) + 1))
    c.append('    {nullptr, 0}};')
    c.append('constexpr MsgHandlerEntry kIn[] = {')
    for r in rows:
        if r.incoming:
            c.append('    {kIn%d, %d, %s},' % (r.id, len(r.fields) + 1, r.target if r.hand else 'Thunk%d' % r.id))
    c.append('    {nullptr, 0, nullptr}};')
    nout = sum(1 for r in rows if not r.incoming)
    nin = sum(1 for r in rows if r.incoming)
    if not by_call:
        c.append('struct Register {')
        c.append('  Register() { MsgChannelRegister(0x%X, MSG_SIDE_CLIENT, kOut, %d, kIn, %d); }' % (channel, nout, nin))
        c.append('} s_register;')
    c.append('}  // namespace\n')
    if by_call:
        c.append('void %sProtoRegister() { MsgChannelRegister(0x%X, MSG_SIDE_CLIENT, kOut, %d, kIn, %d); }' % (name, channel, nout, nin))
        c.append('void %sProtoUnregister() { MsgChannelUnregister(0x%X, MSG_SIDE_CLIENT); }\n' % (name, channel))
    if slot is None:
        c.append('void %sSet(%s* client) { s_client = client; }' % (client, client))
        c.append('%s* %sGet() { return s_client; }\n' % (client, client))
    else:
        c.append('void %sSet(%s* client) { PropSetSlot(%d, client); }' % (client, client, slot))
        c.append('%s* %sGet() { return static_cast<%s*>(PropGet(%d)); }' % (client, client, client, slot))
        c.append('void %sSetFactory(const %sFactory* factory) { s_factory = factory; }' % (client, client))
        c.append('void %sProtoHook() {' % name)
        c.append('  PropRegisterCtor(%d, SlotCreate);' % slot)
        c.append('  PropRegisterDtor(%d, SlotDestroy);' % slot)
        c.append('}\n')
    c.append('void %sProtoRegisterServer(MsgHandlerFn handler) {' % name)
    # A side without rows passes an empty array (one zeroed entry) and no loop.
    c.append('  MsgFormatEntry out[%d]%s;' % (max(nin, 1), '' if nin else '{}'))
    c.append('  MsgHandlerEntry in[%d]%s;' % (max(nout, 1), '' if nout else '{}'))
    if nin:
        c.append('  for (uint32_t i = 0; i < %d; ++i) out[i] = {kIn[i].format, kIn[i].words};' % nin)
    if nout:
        c.append('  for (uint32_t i = 0; i < %d; ++i) in[i] = {kOut[i].format, kOut[i].words, handler};' % nout)
    else:
        c.append('  (void)handler;')
    c.append('  MsgChannelRegister(0x%X, MSG_SIDE_SERVER, out, %d, in, %d);' % (channel, nin, nout))
    c.append('}')
    c.append('void %sProtoUnregisterServer() { MsgChannelUnregister(0x%X, MSG_SIDE_SERVER); }\n' % (name, channel))
    c.append('const MsgRowDesc g_%sRows[] = {' % name)
    for r in rows:
        c.append('    {%d, %d, k%s%d, %d, "%s", %d},' % (r.id, 1 if r.incoming else 0, 'In' if r.incoming else 'Out', r.id,
                                                    len(r.fields) + 1, r.target, r.line))
    c.append('};')
    c.append('const uint32_t g_%sRows Count = %d;'.replace('Rows Count', 'RowCount') % (name, len(rows)))
    open(out_cpp, 'w').write('\n'.join(c) + '\n')

    fh = []
    fh.append('// Generated from %s by tools/msg_proto.py. Do not edit.' % table.split('/')[-1])
    fh.append('#pragma once')
    fh.append('#include "%s"' % out_h.split('/')[-1])
    fh.append('#include "support/MsgRecordedCall.h"\n')
    fh.append('// Stores every call with its arguments by value.')
    fh.append('class %sRecorder : public %s {\n public:' % (client, client))
    for op, (sig, r) in sorted(ops.items()):
        params = ', '.join('%s a%d' % (t, i) for i, t in enumerate(sig))
        fh.append('  void %s(%s) override;' % (op, params))
    fh.append('  MsgCallLog calls;')
    fh.append('};')
    open(fake_h, 'w').write('\n'.join(fh) + '\n')

    fc = []
    fc.append('// Generated from %s by tools/msg_proto.py. Do not edit.' % table.split('/')[-1])
    fc.append('#include "%s"\n' % fake_h.split('/')[-1])
    fc.append('#include <algorithm>')
    fc.append('#include <cstring>\n')
    for op, (sig, r) in sorted(ops.items()):
        params = ', '.join('%s a%d' % (t, i) for i, t in enumerate(sig))
        fc.append('void %sRecorder::%s(%s) {' % (client, op, params))
        fc.append(('  MsgRecordedCall& call = calls.Add("%s");' if r.args else '  calls.Add("%s");') % op)
        for i, a in enumerate(r.args):
            if a.store == 'u32':
                fc.append('  call.AddU32(a%d);' % i)
            elif a.store == 'float':
                fc.append('  call.AddFloat(a%d);' % i)
            elif a.store == 'null':
                fc.append('  call.AddNull(a%d);' % i)
            elif a.store == 'text':
                fc.append('  call.AddText(a%d, %s);' % (i, a.length))
            elif a.store == 'atext':
                fc.append('  call.AddTextA(a%d, %s);' % (i, a.length))
            elif a.store == 'bytes':
                fc.append('  call.AddBytes(a%d, %s);' % (i, a.length))
            elif a.store == 'array':
                fc.append('  call.AddBytes(a%d, %s);' % (i, a.length))
            elif a.store == 'group':
                fc.append('  uint32_t repeats%d;' % i)
                fc.append('  std::memcpy(&repeats%d, a%d, 4);' % (i, i))
                fc.append('  call.AddWords(a%d, 1 + std::min<size_t>(repeats%d, %d) * %d);' % ((i, i) + a.length))
            elif a.store == 'floats':
                fc.append('  call.AddFloats(a%d, %s);' % (i, a.length))
            elif a.store == 'words':
                fc.append('  call.AddWords(%s, %s);' % ('a%d' % i if a.ctype != 'const MsgPoint*' else 'reinterpret_cast<const uint32_t*>(a%d)' % i, a.length))
        fc.append('}')
    open(fake_cpp, 'w').write('\n'.join(fc) + '\n')


def main():
    if len(sys.argv) != 6:
        sys.stderr.write('usage: msg_proto.py TABLE.inc OUT.h OUT.cpp FAKE.h FAKE.cpp\n')
        sys.exit(2)
    table = sys.argv[1]
    module, rows = parse_table(table)
    generate(table, module, rows, *sys.argv[2:6])


if __name__ == '__main__':
    main()
