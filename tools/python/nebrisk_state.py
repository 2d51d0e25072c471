"""The plug-in's saved state, for the scripts: one home for its envelope, its text forms, its
parameter IDs and its pattern rows.

A state block is JUCE's XML envelope (AudioProcessor::copyXmlToBinary): the magic number
0x21324356 ("VC2!" on disk), the text's length, both little-endian 32-bit, the UTF-8 XML on one
line, then a zero byte. The XML is a <Parameters> element holding one <PARAM id=".." value=".."/>
per parameter and a <GlitchGrid row0=".." ... row4=".."/> element; each row has one character a
step, the cell's value as a lowercase hex digit, with 'g' for a block of all 16 steps.

Hosts and the standalone app keep the block as text in JUCE's own base-64 form
(MemoryBlock::toBase64Encoding): the byte count, a dot, then six bits a character, least
significant bits first, from JUCE's alphabet. Standard base-64 (LV2 session files, VST3 chunks)
is Python's base64 module.

Scripts import it with one line: sys.path.insert(0, "<repository>/tools/python").
Every malformed input raises StateError with a message that says what is wrong."""
import struct
import xml.etree.ElementTree as ET

# The nine parameters in the order a host lists them.
PARAM_IDS = ("drive", "mix", "output", "mode", "filterCutoff", "filterReso", "filterType", "glitchOn", "glitchChaos")
# JUCE's parameter tree keeps its PARAM elements sorted by ID, so a processor writes them so.
SAVED_ORDER = tuple(sorted(PARAM_IDS))

MAGIC = 0x21324356
ROWS = 5
STEPS = 16
DIGITS = "0123456789abcdefg"  # a cell's value 0..16 is its index
XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '
ROOT_TAG = "Parameters"
GRID_TAG = "GlitchGrid"
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


class StateError(ValueError):
    """An input that is not what the plug-in writes."""


# The envelope.


def envelope_header(length):
    """The eight bytes in front of the text; the length is taken modulo 2^32."""
    return struct.pack("<II", MAGIC, length & 0xFFFFFFFF)


def pack(xml_text):
    """The block holding the XML text (str or UTF-8 bytes)."""
    data = xml_text.encode("utf-8") if isinstance(xml_text, str) else bytes(xml_text)
    return envelope_header(len(data)) + data + b"\0"


def unpack(block):
    """The XML text of a block. Bytes after the zero byte are allowed: hosts may keep data of
    their own behind the block."""
    block = bytes(block)
    if len(block) < 9:
        raise StateError(f"a state block has at least 9 bytes, this one {len(block)}")
    magic, length = struct.unpack_from("<II", block)
    if magic != MAGIC:
        raise StateError(f"not a state block: magic number 0x{magic:08x}, expected 0x{MAGIC:08x}")
    if 8 + length + 1 > len(block):
        raise StateError(f"truncated state block: its text should have {length} bytes and a zero byte, "
                         f"{len(block) - 8} bytes follow the header")
    if block[8 + length] != 0:
        raise StateError("the state block's text does not end with a zero byte where its length says")
    try:
        return block[8:8 + length].decode("utf-8")
    except UnicodeDecodeError as error:
        raise StateError(f"the state block's text is not UTF-8: {error}") from None


def block_size(block):
    """How many bytes the block itself takes, without what a host keeps behind it."""
    unpack(block)
    return 8 + struct.unpack_from("<I", block, 4)[0] + 1


# JUCE's base-64 form.


def to_juce_base64(data):
    bits = int.from_bytes(bytes(data), "little")
    chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(chars))


def from_juce_base64(text):
    size_text, dot, chars = text.partition(".")
    if not dot or not (size_text.isascii() and size_text.isdigit()):
        raise StateError(f"not JUCE base-64 text (a byte count and a dot first): {text[:20]!r}")
    size = int(size_text)
    if len(chars) != (size * 8 + 5) // 6:
        raise StateError(f"JUCE base-64 text for {size} bytes needs {(size * 8 + 5) // 6} characters, "
                         f"it has {len(chars)}")
    bits = 0
    for i, c in enumerate(chars):
        value = JUCE_BASE64.find(c)
        if value < 0:
            raise StateError(f"character {c!r} at {len(size_text) + 1 + i} is not in JUCE's base-64 alphabet")
        bits |= value << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


# Pattern rows.


def row_text(cells):
    """The row's text for 16 cell values 0..16."""
    cells = list(cells)
    if len(cells) != STEPS:
        raise StateError(f"a row has {STEPS} cells, not {len(cells)}")
    for step, value in enumerate(cells):
        if not isinstance(value, int) or not 0 <= value <= STEPS:
            raise StateError(f"cell {step}: {value!r} is not a block length from 0 to {STEPS}")
    return "".join(DIGITS[value] for value in cells)


def row_cells(text):
    """The 16 cell values of a row's text."""
    if text is None or len(text) != STEPS:
        raise StateError(f"a row has {STEPS} characters: {text!r}")
    bad = [c for c in text if c not in DIGITS]
    if bad:
        raise StateError(f"row {text!r}: {bad[0]!r} is not a step digit (0-9, a-g)")
    return [DIGITS.index(c) for c in text]


# The XML.


def param_elements(pairs):
    """<PARAM/> elements for (id, value text) pairs, in their order."""
    return "".join(f'<PARAM id="{ident}" value="{value}"/>' for ident, value in pairs)


def grid_element(rows):
    return f"<{GRID_TAG}" + "".join(f' row{r}="{text}"' for r, text in enumerate(rows)) + "/>"


def state_xml(values, rows):
    """The XML as the processor writes it. `values` maps each of the nine IDs to the text of its
    value (the caller picks the number format); they are written in SAVED_ORDER."""
    unknown = sorted(set(values) - set(PARAM_IDS))
    missing = [i for i in PARAM_IDS if i not in values]
    if unknown or missing:
        raise StateError(f"a state has the nine parameters: unknown {unknown}, missing {missing}")
    if len(rows) != ROWS:
        raise StateError(f"a pattern has {ROWS} rows, not {len(rows)}")
    for text in rows:
        row_cells(text)
    body = param_elements((i, values[i]) for i in SAVED_ORDER) + grid_element(rows)
    return f"{XML_DECLARATION}<{ROOT_TAG}>{body}</{ROOT_TAG}>"


def build_state(values, rows):
    """The block for parameter values (text) and five row texts."""
    return pack(state_xml(values, rows))


def parse_state_xml(text):
    """(values, rows): each PARAM's value text by ID in document order, and the five rows' texts
    (None for a row, or all of them, that the XML lacks)."""
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        raise StateError(f"the state's XML does not parse: {error}") from None
    if root.tag.lower() != ROOT_TAG.lower():
        raise StateError(f"the state's root is <{root.tag}>, not <{ROOT_TAG}>")
    values = {p.get("id"): p.get("value") for p in root.iter("PARAM")}
    grid = root.find(GRID_TAG)
    rows = [grid.get(f"row{r}") if grid is not None else None for r in range(ROWS)]
    return values, rows


def parse_state(block):
    """(values, rows) of a block; see parse_state_xml."""
    return parse_state_xml(unpack(block))


def float_values(values):
    """The values as numbers; a missing or non-numeric value is an error."""
    try:
        return {ident: float(text) for ident, text in values.items()}
    except (TypeError, ValueError):
        raise StateError(f"a parameter value is not a number: {values}") from None


# The standalone app's settings file keeps the block under this key, in JUCE's base-64 form.
SETTINGS_KEY = "filterState"


def block_from_settings(path):
    """The state block in a standalone settings file (a JUCE PropertiesFile)."""
    try:
        settings = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        raise StateError(f"cannot read {path}: {error}") from None
    values = [v.get("val") for v in settings.iter("VALUE") if v.get("name") == SETTINGS_KEY]
    if not values or not values[0]:
        raise StateError(f"no {SETTINGS_KEY} in {path}")
    return from_juce_base64(values[0])
