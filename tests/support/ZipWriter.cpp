/*
 * Builds a ZIP archive in memory and writes it in one call. Each entry adds a local header and its
 * bytes to the body, and a matching central-directory record to a second buffer. After the last
 * entry, that buffer, the end record and the archive comment follow the body. Numbers go out
 * little-endian, and an entry's declaredSize, when not negative, replaces the real uncompressed
 * size in both headers.
 */
#include "support/ZipWriter.h"

#include <zlib.h>

namespace
{
// Little-endian, low byte first, and only the low 16 bits of v are kept: 0x12345 goes out as the
// bytes 45 23.
void put16 (std::string& out, unsigned v)
{
    out.push_back ((char) (v & 0xff));
    out.push_back ((char) ((v >> 8) & 0xff));
}

// Two 16-bit halves, low half first, so 0x04034b50 is written as 50 4b 03 04.
void put32 (std::string& out, unsigned long v)
{
    put16 (out, (unsigned) (v & 0xffff));
    put16 (out, (unsigned) ((v >> 16) & 0xffff));
}

std::string deflated (const std::string& data)
{
    // compressBound is zlib's worst case for one-shot compression, so one deflate call with
    // Z_FINISH fits, and total_out then trims the buffer to what was produced.
    std::string out (compressBound ((uLong) data.size()) + 16, '\0');
    z_stream z {};
    // Negative window bits give raw deflate data without the zlib header and checksum, which is
    // the form ZIP method 8 stores.
    deflateInit2 (&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = (Bytef*) data.data();
    z.avail_in = (uInt) data.size();
    z.next_out = (Bytef*) out.data();
    z.avail_out = (uInt) out.size();
    deflate (&z, Z_FINISH);
    out.resize (z.total_out);
    deflateEnd (&z);
    return out;
}
} // namespace

bool ZipWriter::writeTo (const juce::File& archive) const
{
    std::string out, directory;

    for (auto& e : entries)
    {
        const auto stored = e.deflate ? deflated (e.data) : e.data;
        // The CRC always covers the real uncompressed data, whatever size is declared.
        const auto crc = crc32 (0, (const Bytef*) e.data.data(), (uInt) e.data.size());
        const auto size = e.declaredSize >= 0 ? (unsigned long) e.declaredSize : (unsigned long) e.data.size();
        const auto offset = (unsigned long) out.size();

        put32 (out, 0x04034b50);
        put16 (out, 20);
        put16 (out, 0x0800); // names in UTF-8
        put16 (out, e.deflate ? 8 : 0);
        put16 (out, 0);
        put16 (out, 0x21);
        put32 (out, crc);
        put32 (out, (unsigned long) stored.size());
        put32 (out, size);
        put16 (out, (unsigned) e.name.size());
        put16 (out, 0);
        out += e.name;
        out += stored;

        put32 (directory, 0x02014b50);
        put16 (directory, (3 << 8) | 20); // made on Unix
        put16 (directory, 20);
        put16 (directory, 0x0800);
        put16 (directory, e.deflate ? 8 : 0);
        put16 (directory, 0);
        put16 (directory, 0x21);
        put32 (directory, crc);
        put32 (directory, (unsigned long) stored.size());
        put32 (directory, size);
        put16 (directory, (unsigned) e.name.size());
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        // The Unix mode goes in the high 16 bits and 0x10 marks a directory, so a folder of mode
        // 040755 gives (040755 << 16) | 0x10.
        put32 (directory, ((unsigned long) e.mode << 16) | ((e.mode & 040000) != 0 ? 0x10 : 0));
        put32 (directory, offset);
        directory += e.name;
    }

    // The central directory starts right after the last entry's data, and the end record gives its
    // size, this offset and the entry count twice.
    const auto directoryOffset = (unsigned long) out.size();
    out += directory;
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    put16 (out, (unsigned) entries.size());
    put16 (out, (unsigned) entries.size());
    put32 (out, (unsigned long) directory.size());
    put32 (out, directoryOffset);
    put16 (out, (unsigned) comment.size());
    out += comment;

    return archive.replaceWithData (out.data(), out.size());
}
