#pragma once

#include <QByteArray>

#include <utility>

namespace brindo::test {

// Deflate's bits go out from the lowest bit of each byte up; its Huffman
// codes go highest bit first, so they are written here already reversed.
class BitWriter {
public:
    // The low `count` bits of `value`, lowest first.
    void bits(quint32 value, int count)
    {
        pending_ |= quint64(value) << used_;
        used_ += count;
        while (used_ >= 8) {
            bytes_.append(char(pending_ & 0xffu));
            pending_ >>= 8;
            used_ -= 8;
        }
    }
    QByteArray take()
    {
        if (used_ > 0) {
            bits(0, 8 - used_);
        }
        return std::exchange(bytes_, QByteArray());
    }

private:
    QByteArray bytes_;
    quint64 pending_ = 0;
    int used_ = 0;
};

// A gzip body that unpacks to about `unpackedBytes` zero bytes (rounded
// down to 1 + a multiple of 258), about 159 times what is sent: one literal
// zero, then copies of 258 bytes from one byte back, 13 bits each in
// deflate's fixed codes. Its checksum is left zero: it is never reached, as
// Qt refuses such a body long before its end.
inline QByteArray gzipBomb(qint64 unpackedBytes)
{
    const qint64 copies = (unpackedBytes - 1) / 258;
    BitWriter out;
    out.bits(1, 1); // the last block
    out.bits(1, 2); // fixed codes
    out.bits(0x0c, 8); // literal 0: 00110000
    for (qint64 i = 0; i < copies; ++i) {
        out.bits(0xa3, 13); // length 258: 11000101, then distance 1: 00000
    }
    out.bits(0, 7); // end of block: 0000000
    const quint32 size = quint32(1 + 258 * copies);
    QByteArray trailer(8, '\0');
    for (int i = 0; i < 4; ++i) {
        trailer[4 + i] = char((size >> (8 * i)) & 0xffu);
    }
    return QByteArray::fromHex("1f8b0800000000000003") + out.take() + trailer;
}

} // namespace brindo::test
