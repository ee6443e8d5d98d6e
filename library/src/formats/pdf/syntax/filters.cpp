/*
 * Undoes a PDF stream's filters in memory. decode gathers the raw bytes, filter names and
 * parameters and hands them to run_chain, which feeds each stage's output to the next and undoes a
 * predictor straight after the stage that carries it. Flate is layered: inflate_once drives zlib,
 * inflate_zlib handles the two-byte header, and inflate_upto adds the raw-deflate fallback and the
 * cap check, while inflate_whole leaves that fallback to its caller. Broken data comes back as
 * text in Output::error, but running out of memory throws std::bad_alloc. No state is kept between
 * calls.
 */
#include "formats/pdf/syntax/filters.h"

#include <fmt/format.h>
#include <zlib.h>

#include <new>
#include <algorithm>
#include <array>

#include "base/core_limits.h"

namespace brevora::pdf::filters {

namespace {

constexpr const char* CAP_TEXT = "output exceeds the stream cap";

// What an inflate attempt gave: its output, its failure text, whether the stream's end was read
// (and, for zlib, its checksum matched), and how many bytes of the input came after that end.
struct Inflated {
    std::string out;
    std::string err;
    bool ended = false;
    size_t left = 0;
};

// One inflate attempt, into `r`; `window_bits` 15 reads a zlib stream, -15 raw deflate. Output
// stops at `limit` bytes. A stream that ends early keeps what was inflated (real files are often
// cut). With `until`, output is made a few KB at a time and stops too once `until` is in it.
bool inflate_once(std::string_view data, int window_bits, uint64_t limit, std::string_view until, Inflated& r) {
    std::string& out = r.out;
    std::string& err = r.err;
    // Clearing rather than replacing the string keeps its capacity, which inflate_whole relies on
    // to reuse its caller's buffer.
    out.clear();
    r.ended = false;
    z_stream zs{};
    const int init = inflateInit2(&zs, window_bits);
    if (init == Z_MEM_ERROR) throw std::bad_alloc();  // exhaustion, not a broken stream
    if (init != Z_OK) {
        err = "inflate init failed";
        return false;
    }
    struct Ender {  // also when appending to `out` runs out of memory
        z_stream* zs;
        ~Ender() { inflateEnd(zs); }
    } ender{&zs};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // zlib counts input in 32 bits, so longer data goes in by slices; `fed` is how many bytes have
    // been handed over so far.
    zs.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT32_MAX));
    size_t fed = zs.avail_in;
    std::array<char, 65536> buf;
    const uInt step = until.empty() ? static_cast<uInt>(buf.size()) : 4096;
    bool ok = true;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = step;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t got = step - zs.avail_out;
        // Cannot wrap: the loop is left as soon as `out` reaches `limit`, so `out` is never longer
        // than that here.
        size_t room = limit - out.size();
        const size_t had = out.size();
        out.append(buf.data(), std::min(got, room));
        // Tested before the end of the stream, so output that reaches `limit` leaves `ended` false
        // even if the stream finished in the same call. Callers that need `ended` must pass a
        // limit above the largest size they accept.
        if (out.size() >= limit) break;
        // The search backs up until.size() - 1 bytes so that a match lying across two steps is
        // found: with a 5-byte `until` and 4096 bytes already out, it starts at 4092.
        if (!until.empty() && out.find(until, had - std::min(had, until.size() - 1)) != std::string::npos) break;
        if (rc == Z_STREAM_END) {
            r.ended = true;
            r.left = zs.avail_in + (data.size() - fed);
            break;
        }
        // No progress is possible without more input. Either the next slice is fed, or the data
        // has run out and the loop ends with `ok` true and `ended` false, which is how callers
        // recognise a stream cut short.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && zs.avail_in == 0)) {
            if (zs.avail_in == 0 && fed < data.size()) {
                size_t off = fed;
                size_t n = std::min<size_t>(data.size() - off, UINT32_MAX);
                zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + off));
                zs.avail_in = static_cast<uInt>(n);
                fed += n;
                continue;
            }
            break;  // input exhausted: keep what we have
        }
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        // Output made before the damage stays in `out`; inflate_upto may still return it. A
        // request for a preset dictionary ends here too, as it is not Z_OK.
        if (rc != Z_OK) {
            err = zs.msg ? zs.msg : fmt::format("inflate error {}", rc);
            ok = false;
            break;
        }
    }
    return ok;
}

// A zlib stream inflated as its header and raw deflate data, as zlib reads it but for the
// trailing checksum, whose sum over every byte cost a graphics manual 3% of its instructions:
// a wrong one after complete data costs nothing below either. A header zlib refuses, or one
// asking for a preset dictionary, goes to zlib itself, to fail as it does. The stream has ended
// once its checksum's four bytes are there, as for zlib.
bool inflate_zlib(std::string_view data, uint64_t limit, std::string_view until, Inflated& r) {
    if (data.size() >= 2) {
        const unsigned cmf = static_cast<unsigned char>(data[0]), flg = static_cast<unsigned char>(data[1]);
        const bool deflate = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7, dictionary = (flg & 0x20) != 0;
        // The two header bytes read as one big-endian number must divide by 31. For 0x78 0x9C:
        // method 8, window 7, dictionary bit clear, and 120 * 256 + 156 = 30876 = 31 * 996, so the
        // raw path is taken.
        if (deflate && !dictionary && (cmf * 256 + flg) % 31 == 0) {
            const bool ok = inflate_once(data.substr(2), -15, limit, until, r);
            r.ended = r.ended && r.left >= 4;
            return ok;
        }
    }
    return inflate_once(data, 15, limit, until, r);
}

int64_t clamp(std::optional<int64_t> v, int64_t def, int64_t lo, int64_t hi) {
    // An absent value takes the default, while one out of range is pulled to the nearest bound:
    // Colors 0 becomes 1.
    if (!v) return def;
    return std::clamp(*v, lo, hi);
}

std::optional<Params> params_of(const std::optional<Obj>& o) {
    if (!o || !is_dict(*o)) return std::nullopt;
    Params p;
    p.predictor = integer(get(*o, "Predictor"));
    p.colors = integer(get(*o, "Colors"));
    p.bits_per_component = integer(get(*o, "BitsPerComponent"));
    p.columns = integer(get(*o, "Columns"));
    p.early_change = integer(get(*o, "EarlyChange"));
    return p;
}

}  // namespace

bool CappedWriter::write_all(std::string_view bytes) {
    // Comparing bytes.size() with `cap` first keeps the subtraction from wrapping below zero.
    if (bytes.size() > cap || buffer.size() > cap - bytes.size()) return false;
    buffer.append(bytes);
    return true;
}

// One byte more than the cap is allowed out, so that output of exactly `cap` bytes passes and
// anything longer is noticed.
Output inflate(std::string_view data, uint64_t cap) { return inflate_upto(data, cap + 1, cap, {}); }

// Inflation stops once `limit` bytes are out, or `until` is; more than `cap` fails.
Output inflate_upto(std::string_view data, uint64_t limit, uint64_t cap, std::string_view until) {
    Output r;
    Inflated zlib;  // the raw attempt's failure text is the one reported
    std::string& out = zlib.out;
    const bool ok = inflate_zlib(data, limit, until, zlib);
    // An empty result is accepted only if the stream really ended; a valid stream of no bytes must
    // not be retried as raw deflate.
    if (!ok || (out.empty() && !zlib.ended)) {
        // Data without the zlib header reads as raw deflate. Otherwise what the zlib attempt gave
        // stands: a wrong checksum after complete data, or a damaged tail, costs the tail only.
        Inflated raw;
        const bool raw_ok = inflate_once(data, -15, limit, until, raw);
        // The raw attempt wins only when it succeeds with at least as much output. If zlib gave
        // 900 bytes before the damage and raw deflate gives 10, the 900 stay; an error is reported
        // only when neither attempt is usable.
        if (raw_ok && raw.out.size() >= out.size()) {
            out = std::move(raw.out);
        } else if (out.empty()) {
            r.error = fmt::format("FlateDecode failed: {}", raw.err);
            return r;
        }
    }
    if (out.size() > cap) {
        r.error = fmt::format("{} output exceeds the {}-byte stream cap", "FlateDecode", cap);
        return r;
    }
    r.bytes = std::move(out);
    return r;
}

Whole inflate_whole(std::string_view data, uint64_t cap, std::string& out) {
    Inflated r;
    // The caller's string is lent to the attempt and swapped back afterwards, so its allocation
    // serves one stream after another.
    r.out.swap(out);
    const bool ok = inflate_zlib(data, cap + 1, {}, r);
    r.out.swap(out);
    const Whole w = out.size() > cap ? Whole::over : ok && r.ended ? Whole::ended : Whole::other;
    if (w != Whole::ended) out.clear();
    return w;
}

Output lzw(std::string_view data, bool early_change, uint64_t cap) {
    Output r;
    CappedWriter w{{}, cap};
    // Dictionary as (prefix code, last byte, length); strings rebuilt backwards into `scratch`.
    std::vector<uint16_t> prefix(4096);
    // `first` holds the first byte of each code's string, which every new entry needs, and saves
    // walking the prefix chain back to its root.
    std::vector<uint8_t> suffix(4096), first(4096);
    std::vector<uint16_t> length(4096);
    // Codes 0 to 255 stand for themselves, and 0xFFFF marks the end of a prefix chain. 256 (clear)
    // and 257 (end) have no strings, so new entries start at 258.
    for (int i = 0; i < 256; ++i) {
        prefix[i] = 0xFFFF;
        suffix[i] = static_cast<uint8_t>(i);
        first[i] = static_cast<uint8_t>(i);
        length[i] = 1;
    }
    // Large enough for any string: each entry is at most one byte longer than an earlier one, and
    // the 3838 entries from 258 to 4095 reach 3839 bytes at most.
    std::string scratch(4096, '\0');
    int next = 258, width = 9, prev = -1;
    uint64_t bitbuf = 0;
    int bits = 0;
    size_t pos = 0;
    auto emit = [&](int code) -> bool {
        size_t n = length[code];
        size_t k = n;
        for (int c = code; c != 0xFFFF && k > 0; c = prefix[c]) scratch[--k] = static_cast<char>(suffix[c]);
        return w.write_all(std::string_view(scratch.data(), n));
    };
    for (;;) {
        // Codes are packed high bit first. Fewer than 12 bits are waiting when a byte is added, so
        // the unread ones always fit; bits already used stay above them and are masked off below.
        while (bits < width && pos < data.size()) {
            bitbuf = (bitbuf << 8) | static_cast<uint8_t>(data[pos++]);
            bits += 8;
        }
        // Data that stops without an end code is no error: the leftover bits are dropped and the
        // output so far is returned.
        if (bits < width) break;
        int code = static_cast<int>((bitbuf >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 256) {
            // Old entries are not wiped. They cannot be reached, because the code after a clear
            // must be below 256 and later ones may not exceed `next`.
            next = 258;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == 257) break;
        if (prev < 0) {
            if (code > 255) {
                r.error = "LZWDecode failed: invalid code at start";
                return r;
            }
            if (!emit(code)) {
                r.error = fmt::format("LZWDecode failed: {}", CAP_TEXT);
                return r;
            }
            prev = code;
        } else {
            // A code equal to `next` is legal although its entry is not there yet: it names the
            // entry this very step adds, so there must still be room for it.
            if (code > next || (code == next && next >= 4096)) {
                r.error = "LZWDecode failed: invalid code";
                return r;
            }
            // For the entry being added, the string is the previous one plus its own first byte.
            // Codes 97, 258 after a clear: 258 equals `next`, so it becomes "aa" and the output is
            // "aaa".
            uint8_t fb = code < next ? first[code] : first[prev];
            // A full table is frozen: codes go on being read at 12 bits against the existing
            // entries until a clear.
            if (next < 4096) {
                prefix[next] = static_cast<uint16_t>(prev);
                suffix[next] = fb;
                first[next] = first[prev];
                length[next] = static_cast<uint16_t>(length[prev] + 1);
                ++next;
            }
            // Must follow the insertion above, since `code` may be the entry just made.
            if (!emit(code)) {
                r.error = fmt::format("LZWDecode failed: {}", CAP_TEXT);
                return r;
            }
            prev = code;
        }
        // With early change the width grows one entry sooner: to 10 bits once `next` is 511,
        // rather than 512. A wrong choice here misreads every code after the switch.
        int limit = next + (early_change ? 1 : 0);
        if (limit >= 512 && width == 9) width = 10;
        if (limit >= 1024 && width == 10) width = 11;
        if (limit >= 2048 && width == 11) width = 12;
    }
    r.bytes = std::move(w.buffer);
    return r;
}

std::string ascii85(std::string_view data) {
    std::string out;
    size_t i = 0;
    if (data.size() >= 2 && data[0] == '<' && data[1] == '~') i = 2;
    uint32_t digits[5];
    int n = 0;
    auto flush = [&](int count) {
        uint32_t v = 0;
        // A short group is filled up with the highest digit, 84, so that cutting the low bytes
        // still leaves the right high ones. Digits 24 and 63 alone give 1292118999, whose top byte
        // is 77, the one byte kept.
        for (int k = 0; k < 5; ++k) v = v * 85 + (k < count ? digits[k] : 84);
        char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
        out.append(b, count == 5 ? 4 : static_cast<size_t>(count - 1));
    };
    for (; i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '~') break;
        if (c == 'z') {
            // The shorthand for four zero bytes counts only between groups; inside one it is
            // skipped like any stray character.
            if (n == 0) out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') continue;
        digits[n++] = c - 33;
        if (n == 5) {
            flush(5);
            n = 0;
        }
    }
    // A single leftover digit cannot make up a byte and is dropped.
    if (n >= 2) flush(n);
    return out;
}

std::string ascii_hex(std::string_view data) {
    std::string out;
    int hi = -1;
    for (char ch : data) {
        if (ch == '>') break;
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else continue;
        if (hi < 0) hi = v;
        else {
            out.push_back(static_cast<char>(hi * 16 + v));
            hi = -1;
        }
    }
    // An odd last digit is read as if a 0 followed: "7" gives 0x70.
    if (hi >= 0) out.push_back(static_cast<char>(hi * 16));
    return out;
}

std::string run_length(std::string_view data, uint64_t cap) {
    std::string out;
    size_t i = 0;
    while (i < data.size() && out.size() <= cap) {
        // A length byte below 128 copies the next L + 1 bytes, one above 128 repeats the next byte
        // 257 - L times, and 128 ends the data: 2 copies three bytes, 254 repeats one three times.
        // A copy cut short by the end of the data keeps what is there.
        unsigned L = static_cast<unsigned char>(data[i++]);
        if (L == 128) break;
        if (L < 128) {
            size_t n = std::min<size_t>(L + 1, data.size() - i);
            out.append(data.substr(i, n));
            i += n;
        } else {
            if (i >= data.size()) break;
            out.append(257 - L, data[i]);
            ++i;
        }
    }
    return out;
}

Output unpredict(std::string data, const Params& p) {
    Output r;
    int64_t predictor = p.predictor.value_or(1);
    if (predictor < 2) {
        r.bytes = std::move(data);
        return r;
    }
    // The bounds hold a row to 64 MiB and at least one byte, so hostile or absurd parameters can
    // neither ask for a huge buffer nor stall the row loops.
    int64_t colors = clamp(p.colors, 1, 1, 32);
    int64_t bpc = clamp(p.bits_per_component, 8, 1, 16);
    int64_t columns = clamp(p.columns, 1, 1, 1 << 20);
    // Rows and pixels are rounded up to whole bytes: 10 columns of one 1-bit colour take a 2-byte
    // row, and a pixel distance of 1.
    size_t row = static_cast<size_t>((columns * colors * bpc + 7) / 8);
    size_t bpp = static_cast<size_t>((colors * bpc + 7) / 8);
    if (predictor == 2) {
        if (bpc == 8) {
            for (size_t start = 0; start < data.size(); start += row) {
                size_t end = std::min(data.size(), start + row);
                // Works in place from left to right, so the byte one pixel back is already
                // restored: differences 10, 5, 5 become 10, 15, 20. The first pixel of each row is
                // stored as it is.
                for (size_t k = start + bpp; k < end; ++k)
                    data[k] = static_cast<char>(static_cast<uint8_t>(data[k]) + static_cast<uint8_t>(data[k - bpp]));
            }
        }
        r.bytes = std::move(data);
        return r;
    }
    std::string out;
    std::vector<uint8_t> prev(row, 0), cur(row, 0);
    size_t i = 0;
    while (i < data.size()) {
        // The filter is chosen by the byte in front of each row, whatever predictor number above 2
        // the parameters give.
        uint8_t type = static_cast<uint8_t>(data[i++]);
        if (type > 4) {
            r.error = fmt::format("unknown PNG predictor row filter {}", type);
            return r;
        }
        size_t n = std::min(row, data.size() - i);
        // A last row cut short is completed with zeros before filtering, so the output is a whole
        // number of rows.
        std::fill(cur.begin(), cur.end(), 0);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n),
                  cur.begin());
        i += n;
        for (size_t k = 0; k < row; ++k) {
            // Neighbours to the left, above and above left, all already restored; those outside
            // the picture count as 0, as does the zeroed `prev` for the first row.
            int a = k >= bpp ? cur[k - bpp] : 0;
            int b = prev[k];
            int c = k >= bpp ? prev[k - bpp] : 0;
            int add = 0;
            switch (type) {
                case 1: add = a; break;
                case 2: add = b; break;
                case 3: add = (a + b) / 2; break;
                case 4: {
                    // Picks the neighbour closest to a + b - c, ties going to a, then b. For a =
                    // 10, b = 20, c = 12 the estimate is 18 with distances 8, 2 and 6, so b is
                    // added.
                    int pp = a + b - c, pa = std::abs(pp - a), pb = std::abs(pp - b), pc = std::abs(pp - c);
                    add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: break;
            }
            cur[k] = static_cast<uint8_t>(cur[k] + add);
        }
        out.append(reinterpret_cast<const char*>(cur.data()), row);
        std::swap(prev, cur);
    }
    r.bytes = std::move(out);
    return r;
}

Output run_chain(std::string data, const std::vector<std::string>& names,
                 const std::vector<std::optional<Params>>& params, uint64_t cap) {
    Output r;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        const std::optional<Params> p = i < params.size() ? params[i] : std::nullopt;
        Output step;
        if (n == "FlateDecode" || n == "Fl") step = inflate(data, cap);
        else if (n == "LZWDecode" || n == "LZW") {
            // Early change is on unless the parameters say 0 explicitly.
            bool early = !(p && p->early_change && *p->early_change == 0);
            step = lzw(data, early, cap);
        } else if (n == "ASCII85Decode" || n == "A85") step.bytes = ascii85(data);
        else if (n == "ASCIIHexDecode" || n == "AHx") step.bytes = ascii_hex(data);
        else if (n == "RunLengthDecode" || n == "RL") step.bytes = run_length(data, cap);
        else {
            // Hands back the data as decoded up to this filter, without running it or those after
            // it; the caller learns from `codec` what the bytes still are.
            r.bytes = std::move(data);
            if (n == "DCTDecode" || n == "DCT") r.codec = Codec::Jpeg;
            else if (n == "JPXDecode") r.codec = Codec::Jpx;
            else {
                r.codec = Codec::UnsupportedFilter;
                r.unsupported = n;
            }
            return r;
        }
        if (step.error) return step;
        if (p && p->predictor && *p->predictor >= 2) {
            step = unpredict(std::move(step.bytes), *p);
            if (step.error) return step;
        }
        data = std::move(step.bytes);
    }
    r.bytes = std::move(data);
    return r;
}

std::vector<std::string> names(const Obj& stream, bool fallback_f) {
    std::vector<std::string> out;
    // Producers write the filter list as an object of its own too (SAP: /Filter 6 0 R).
    auto f = get(stream, "Filter");
    if (!f && fallback_f) f = get_stored(stream, "F");
    if (!f) return out;
    if (auto n = name_of(f)) {
        out.push_back(*n);
        return out;
    }
    if (is_array(*f)) {
        int len = array_size(*f);
        for (int i = 0; i < len; ++i)
            if (auto n = name_of(array_item(*f, i))) out.push_back(*n);
    }
    return out;
}

Output decode(const Obj& stream) {
    auto raw = raw_stream(stream);
    if (!raw) {
        Output r;
        r.error = "stream unreadable";
        return r;
    }
    std::vector<std::string> ns = names(stream, false);
    std::vector<std::optional<Params>> ps;
    auto dp = get(stream, "DecodeParms");
    if (!dp) dp = get(stream, "DP");
    if (dp) {
        if (is_array(*dp)) {
            int len = array_size(*dp);
            // An entry that is no dictionary is kept as an empty place, since run_chain matches
            // parameters to filters by position. A lone dictionary, below, goes to the first
            // filter.
            for (int i = 0; i < len; ++i) ps.push_back(params_of(array_item(*dp, i)));
        } else if (is_dict(*dp)) {
            ps.push_back(params_of(dp));
        }
    }
    return run_chain(std::move(*raw), ns, ps, limits::PDF_STREAM_STAGE_MAX_BYTES);
}

std::optional<std::string> decode_plain(const Obj& stream) {
    Output r = decode(stream);
    if (r.error || r.codec != Codec::Plain) return std::nullopt;
    return std::move(r.bytes);
}

std::optional<std::string> decode_prefix(const Obj& stream, size_t n, std::string_view until) {
    // A Flate stream alone, without parameters (a font program, mostly), is inflated as far as
    // asked; any other chain is decoded whole and cut.
    const std::vector<std::string> ns = names(stream, false);
    // Parameters rule out the short cut because a predictor would have to be undone on the
    // inflated bytes, which inflate_upto does not do.
    const bool flate = ns.size() == 1 && (ns[0] == "FlateDecode" || ns[0] == "Fl") && !get(stream, "DecodeParms") &&
                       !get(stream, "DP");
    if (!flate) {
        auto whole = decode_plain(stream);
        if (whole && whole->size() > n) whole->resize(n);
        return whole;
    }
    auto raw = raw_stream(stream);
    if (!raw) return std::nullopt;
    // Up to the cap, `n` itself is the limit, so the over-cap failure cannot occur. A larger `n`
    // is lowered to one past the cap, and a stream that long then gives none, as with
    // decode_plain.
    Output r = inflate_upto(*raw, std::min<uint64_t>(n, limits::PDF_STREAM_STAGE_MAX_BYTES + 1),
                            limits::PDF_STREAM_STAGE_MAX_BYTES, until);
    if (r.error) return std::nullopt;
    return std::move(r.bytes);
}

}  // namespace brevora::pdf::filters
