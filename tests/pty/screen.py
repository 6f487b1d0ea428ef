"""The screen a terminal draws from what it is sent: a grid of characters,
the cursor, the lines scrolled off since the last clear, and the bells.
For output that is a terminal's rendering (wine's console) rather than the
program's own bytes, and for what a redraw leaves on the screen."""

import re


class Screen:
    """What a terminal of rows x columns shows after the output fed to it:
    the lines of the screen, the lines that scrolled off its top since it
    was last cleared, and the cursor. It knows the controls that the program
    and wine's console write: CR, LF, BS, TAB, BEL, and the CSI sequences
    that move the cursor (A B C D G H d f) and erase (J K X); the others,
    and OSC strings, change nothing that is shown. Each byte is one
    character, as in Latin-1; with utf8, a UTF-8 sequence is one character
    in one column, as a UTF-8 terminal shows it, and a byte that begins
    none is shown as U+FFFD."""

    CSI = re.compile(rb"\x1b\[([0-?]*)([ -/]*)([@-~])")
    OSC = re.compile(rb"\x1b\].*?(?:\x07|\x1b\\)", re.S)
    TAB = 8

    def __init__(self, rows=24, columns=80, utf8=False):
        self.rows = rows
        self.columns = columns
        self.utf8 = utf8
        self.grid = [[" "] * columns for _ in range(rows)]
        self.scrolled = []
        self.row = self.column = 0
        self.wrap_pending = False  # the last column was written: wrap on the next character
        self.bells = 0
        self.pending = b""  # the start of a control sequence not yet complete

    def feed(self, data):
        data = self.pending + bytes(data)
        self.pending = b""
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1b:
                rest = data[i:]
                match = self.CSI.match(rest) or self.OSC.match(rest)
                if match is None:
                    if len(rest) < 2 or (rest[1:2] in (b"[", b"]") and len(rest) < 256):
                        self.pending = rest  # wait for the rest of it
                        return
                    i += 2  # ESC and one character: nothing shown changes
                    continue
                if match.re is self.CSI:
                    self._control(match.group(1), match.group(2), match.group(3))
                i += match.end()
                continue
            if self.utf8 and byte >= 0x80:
                length = self._utf8_length(data[i:])
                if length is None:
                    self.pending = data[i:]  # wait for the rest of the character
                    return
                self._put(data[i:i + length].decode("utf-8") if length > 1 else "\ufffd")
                i += length
                continue
            self._byte(byte)
            i += 1

    @staticmethod
    def _utf8_length(data):
        """The length of the UTF-8 character data begins with: 1 for a byte
        that begins none, None when the rest has not come yet."""
        lead = data[0]
        length = 2 if 0xc2 <= lead < 0xe0 else 3 if 0xe0 <= lead < 0xf0 else 4 if 0xf0 <= lead < 0xf5 else 1
        for offset in range(1, length):
            if offset == len(data):
                return None
            if not 0x80 <= data[offset] < 0xc0:
                return 1
        if length > 1:
            try:
                data[:length].decode("utf-8")
            except UnicodeDecodeError:
                return 1
        return length

    def _byte(self, byte):
        if byte == 0x0d:
            self.column, self.wrap_pending = 0, False
        elif byte in (0x0a, 0x0b, 0x0c):
            self._line_feed()
        elif byte == 0x08:
            self.column, self.wrap_pending = max(self.column - 1, 0), False
        elif byte == 0x09:
            self.column = min((self.column // self.TAB + 1) * self.TAB, self.columns - 1)
        elif byte == 0x07:
            self.bells += 1
        elif byte >= 0x20 and byte != 0x7f:
            self._put(bytes([byte]).decode("latin-1"))

    def _put(self, character):
        """Shows a character at the cursor, wrapping first if the last one
        filled the line."""
        if self.wrap_pending:
            self.column = 0
            self._line_feed()
        self.grid[self.row][self.column] = character
        if self.column == self.columns - 1:
            self.wrap_pending = True
        else:
            self.column += 1

    def _line_feed(self):
        self.wrap_pending = False
        if self.row == self.rows - 1:
            self.scrolled.append(self.grid.pop(0))
            self.grid.append([" "] * self.columns)
        else:
            self.row += 1

    def _control(self, parameters, intermediates, final):
        if parameters.startswith(b"?") or intermediates:
            return  # modes (the cursor shown or hidden) and the like
        numbers = [int(n) if n else 0 for n in parameters.split(b";")] if parameters else []
        first = numbers[0] if numbers else 0
        count = max(first, 1)
        self.wrap_pending = False
        if final == b"A":
            self.row = max(self.row - count, 0)
        elif final == b"B":
            self.row = min(self.row + count, self.rows - 1)
        elif final == b"C":
            self.column = min(self.column + count, self.columns - 1)
        elif final == b"D":
            self.column = max(self.column - count, 0)
        elif final == b"G":
            self.column = min(count, self.columns) - 1
        elif final == b"d":
            self.row = min(count, self.rows) - 1
        elif final in (b"H", b"f"):
            self.row = min(count, self.rows) - 1
            self.column = min(max(numbers[1] if len(numbers) > 1 else 1, 1), self.columns) - 1
        elif final == b"J":
            if first == 3:
                self.scrolled = []
                return
            rows = {0: range(self.row + 1, self.rows), 1: range(0, self.row), 2: range(self.rows)}.get(first, ())
            for row in rows:
                self.grid[row] = [" "] * self.columns
            if first == 0:
                self._erase(self.row, self.column, self.columns)
            elif first == 1:
                self._erase(self.row, 0, self.column + 1)
        elif final == b"K":
            start, end = {0: (self.column, self.columns), 1: (0, self.column + 1)}.get(first, (0, self.columns))
            self._erase(self.row, start, end)
        elif final == b"X":
            self._erase(self.row, self.column, self.column + count)

    def _erase(self, row, start, end):
        for column in range(start, min(end, self.columns)):
            self.grid[row][column] = " "

    def lines(self):
        """The lines of the screen, without their trailing spaces."""
        return ["".join(line).rstrip() for line in self.grid]

    def transcript(self):
        """The lines that scrolled off since the last clear and the lines of
        the screen, without the empty lines below the last written one."""
        lines = ["".join(line).rstrip() for line in self.scrolled] + self.lines()
        last = len(self.scrolled) + self.row
        while len(lines) > last + 1 and not lines[-1]:
            lines.pop()
        return lines

    def cursor_line(self):
        """The line the cursor is on, up to the cursor."""
        return "".join(self.grid[self.row][:self.column])
