"""32-bit float WAV files as the scripts read them: nebrisk-render's output and the hosts'
exports and recordings, compared sample for sample."""
import struct


def float_data(raw):
    """The channel count, the sample rate and the interleaved sample bytes of a 32-bit float WAV
    file's contents. ValueError when it holds no such audio."""
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if chunk == b"fmt " and len(body) >= 16:
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            # WAVE_FORMAT_EXTENSIBLE names the format in its sub-format GUID.
            if tag == 0xFFFE and len(body) >= 26:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, bits, rate)
        elif chunk == b"data":
            if fmt is None or fmt[0] != 3 or fmt[2] != 32:
                raise ValueError(f"not 32-bit float audio (format tag, channels, bits: {fmt and fmt[:3]})")
            return fmt[1], fmt[3], body
        pos += 8 + size + (size & 1)
    raise ValueError("no audio data in the WAV file")
