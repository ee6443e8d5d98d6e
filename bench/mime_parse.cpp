// MIME parser figures, measured in one run on a generated corpus (mixed messages with text, HTML
// and base64 attachments; a mailbox of tiny messages). Prints figures and ratios; never a test.
//
// Usage: build-dev/bench_mime_parse [MB]   (default 100)
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace {

// Live and peak heap bytes, for the memory figure.
size_t g_live = 0, g_peak = 0;

}  // namespace

// Replaces the global allocator so that heap use anywhere in the program is counted. It adds the
// block's usable size, which may exceed n, because delete can ask for that same number again
// without storing the request. The counters are plain variables, so the figures assume that a
// single thread allocates.
void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live += malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before free, while the block still belongs to the program.
    if (p) g_live -= malloc_usable_size(p);
    std::free(p);
}
// Sized deletes must reach the counting version too, or g_live would only grow.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Encodes whole three-byte groups only: a remainder of one or two bytes is left out, so no '='
// padding is written.
std::string base64(const std::string& s) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per three bytes, plus a two-byte line break for each 57 input bytes, which
    // fill one line of 76 characters.
    out.reserve(s.size() * 4 / 3 + s.size() / 57 * 2 + 8);
    size_t col = 0;
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(s[i]) << 16 | static_cast<unsigned char>(s[i + 1]) << 8 |
                     static_cast<unsigned char>(s[i + 2]);
        // The 24 bits in v are cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
        // 46 and so "TWFu".
        out += a[v >> 18], out += a[(v >> 12) & 63], out += a[(v >> 6) & 63], out += a[v & 63];
        if ((col += 4) == 76) out += "\r\n", col = 0;
    }
    return out;
}

std::string prose(size_t n, unsigned seed) {
    static const char* words[] = {"the", "report", "caf\xC3\xA9", "meeting", "budget", "is", "attached", "and",
                                  "we", "will", "review", "it", "tomorrow", "morning", "thanks"};
    std::string out;
    while (out.size() < n) {
        // A linear congruential step whose unsigned overflow simply wraps, so a given seed yields
        // the same text on every run. The word and the separator are taken from the higher bits.
        seed = seed * 1103515245 + 12345;
        out += words[(seed >> 16) % 15];
        out += ((seed >> 8) % 12 == 0) ? ".\r\n" : " ";
    }
    return out;
}

std::string mixed_message(unsigned i) {
    // Attachments run from 64 KiB to 88 KiB in 4 KiB steps, repeating every seven messages:
    // message 8 gets 68 KiB.
    std::string bin(64 * 1024 + (i % 7) * 4096, '\0');
    for (size_t k = 0; k < bin.size(); ++k) bin[k] = static_cast<char>((k * 131 + i) & 0xFF);
    std::string text = prose(6000, i), html = "<html><body><p>" + prose(8000, i + 1) + "</p></body></html>";
    return "From: \"Ann Lee\" <ann@example.org>\r\nTo: bob@example.org, =?utf-8?q?J=C3=B6rg?= <j@example.org>\r\n"
           "Subject: =?utf-8?q?Quarterly_report_" + std::to_string(i) + "?=\r\nDate: Tue, 1 Jul 2003 10:52:37 +0200\r\n"
           "Message-ID: <m" + std::to_string(i) + "@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
           "--alt\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text +
           "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--alt--\r\n"
           "--outer\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(bin) + "\r\n--outer--\r\n";
}

std::string tiny_message(unsigned i) {
    return "From: a" + std::to_string(i) + "@x.org\r\nTo: b@y.org\r\nSubject: note " + std::to_string(i) +
           "\r\nDate: 2 Jan 2024 03:04:05 +0100\r\nMessage-ID: <t" + std::to_string(i) + "@x>\r\n\r\nShort body " +
           std::to_string(i) + ".\r\n";
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Asks for the decoded headers and the text body, so that parse_all times this work along with the
// parse. The summed sizes end up in the printed checksum, which keeps the compiler from dropping
// the calls; a header or body that is absent adds nothing.
size_t touch(const brevora::mail::mime::Message& m) {
    size_t n = 0;
    if (auto s = brevora::mail::mime::subject(m)) n += s->size();
    if (auto a = brevora::mail::mime::addresses(m, brevora::mail::mime::Field::From)) n += a->size();
    if (auto a = brevora::mail::mime::addresses(m, brevora::mail::mime::Field::To)) n += a->size();
    if (auto d = brevora::mail::mime::date(m)) n += d->size();
    if (auto t = brevora::mail::mime::first_text_body(m)) n += t->size();
    for (const auto& p : m.parts) n += p.content.size();
    return n;
}

// Parses every message; returns seconds.
double parse_all(const std::vector<std::string>& msgs, size_t& sink) {
    auto t0 = Clock::now();
    for (const auto& raw : msgs) {
        // The parsed mail is destroyed at the end of each round, so the time to free it is part of
        // the figure.
        auto mail = brevora::mail::mime::parse(raw);
        sink += touch(mail->root());
    }
    return seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    size_t sink = 0;

    std::vector<std::string> big;
    size_t big_bytes = 0;
    // Stops with the first message that reaches the target, so the corpus can exceed it by part of
    // one message. The argument counts units of 2^20 bytes, while the printed figures divide by
    // 1e6.
    for (unsigned i = 0; big_bytes < mb << 20; ++i) big_bytes += big.emplace_back(mixed_message(i)).size();
    std::vector<std::string> small(big.begin(), big.begin() + static_cast<long>(big.size() / 10));
    size_t small_bytes = 0;
    for (const auto& s : small) small_bytes += s.size();

    double t_big = parse_all(big, sink);
    double t_small = parse_all(small, sink);
    std::printf("parse and decode every part: %.0f MB/s (%zu messages, %.1f MB)\n", big_bytes / t_big / 1e6,
                big.size(), big_bytes / 1e6);
    // If parsing cost grows in step with the input, both per-byte times are about equal and the
    // ratio is near 1; a value well below 1 means that the large run pays more per byte.
    const double per_mb_big = t_big / big_bytes, per_mb_small = t_small / small_bytes;
    std::printf("per-MB time, 10x smaller input / full input: %.2f\n", per_mb_small / per_mb_big);

    std::string b64 = base64(std::string(mb << 20, 'x'));
    auto t0 = Clock::now();
    sink += brevora::mail::mime::decode_base64(b64).size();
    // The rate counts encoded characters, line breaks included, not decoded bytes.
    std::printf("base64: %.0f MB/s\n", b64.size() / seconds(t0, Clock::now()) / 1e6);

    std::vector<std::string> tiny;
    for (unsigned i = 0; i < 200000; ++i) tiny.push_back(tiny_message(i));
    double t_tiny = parse_all(tiny, sink);
    std::printf("tiny messages: %.0f messages/s\n", tiny.size() / t_tiny);

    // Memory: peak heap during one parse beyond the decoded contents, over the input size.
    double worst = 0;
    // The step keeps this to at most 20 messages spread over the corpus: with 1000 messages it is
    // 51, and k runs from 0 to 969.
    for (size_t k = 0; k < big.size(); k += big.size() / 20 + 1) {
        const size_t base = g_live;
        // Resetting the peak to the current level makes g_peak - base the growth caused by this
        // parse alone, not the high mark of the earlier runs.
        g_peak = base;
        auto mail = brevora::mail::mime::parse(big[k]);
        size_t decoded = 0;
        for (const auto& p : mail->root().parts) decoded += p.content.capacity();
        // For example, a 100 KB message whose parse raises the heap by 250 KB, with 90 KB held by
        // its parts, counts as (250 - 90) / 100 = 1.6.
        const double extra = static_cast<double>(g_peak - base) - static_cast<double>(decoded);
        if (extra / big[k].size() > worst) worst = extra / big[k].size();
    }
    std::printf("peak memory beyond decoded contents: %.2f x input\n", worst);
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
