/*
 * Converts text between UTF-8 and GBK through iconv, with thread-local converters, so threads
 * share no conversion state. A conversion reports how many input bytes it took and why it stopped.
 * The strict functions turn that stop into a failure, while GbkToUtf8Text uses the offset to
 * escape one byte and carry on behind it.
 */
#include "TextCodec.h"

#include <cerrno>
#include <cstdio>

#include "platform/posix/PosixTextConverter.h"

namespace invoiceprint {
namespace {

// The library's converter, for whole strings.
class Converter {
public:
    Converter(const char *to, const char *from) : converter_(to, from) {}

    bool Valid() const { return converter_.Valid(); }

    // Converts as much of in as it can into *out (replaced). Returns the number of input bytes
    // consumed; *stopErrno is 0 when all of it was converted, else the errno of the stop.
    size_t Convert(const std::string &in, std::string *out, int *stopErrno) {
        out->clear();
        return converter_.Convert(in.data(), in.size(), out, stopErrno);
    }

private:
    CIconvConverter converter_;
};

std::string Utf8Character(const std::string &text, size_t at) {
    // Starting one past at keeps the result at least one byte long, even for a bad lead byte.
    // Continuation bytes (10xxxxxx) are then added, so E6 A8 A1 comes back as three bytes.
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(at, end - at);
}

}  // namespace

bool Utf8ToGbk(const std::string &utf8, std::string *out, std::string *error) {
    static thread_local Converter converter("GBK", "UTF-8");
    if (!converter.Valid()) {
        *error = "this system's iconv cannot convert UTF-8 to GBK";
        return false;
    }
    int stop = 0;
    const size_t done = converter.Convert(utf8, out, &stop);
    if (stop == 0) return true;
    if (stop == EILSEQ) {
        // iconv gives EILSEQ both for bad UTF-8 and for a character GBK lacks; tell them apart
        // by asking whether the character is UTF-8 at all.
        static thread_local Converter check("UTF-32LE", "UTF-8");
        std::string ignored;
        int checkStop = 0;
        const std::string character = Utf8Character(utf8, done);
        check.Convert(character, &ignored, &checkStop);
        // UTF-32 can hold every valid UTF-8 character, so a full conversion here means that only
        // GBK lacks it. Other stops, such as a sequence cut off at the end, get the UTF-8 message
        // below.
        if (checkStop == 0) {
            *error = "the character \"" + character + "\" at byte " + std::to_string(done) +
                     " has no GBK code";
            return false;
        }
    }
    *error = "the text is not valid UTF-8 at byte " + std::to_string(done);
    return false;
}

bool GbkToUtf8Strict(const std::string &gbk, std::string *out, size_t *badOffset) {
    static thread_local Converter converter("UTF-8", "GBK");
    int stop = 0;
    const size_t done = converter.Valid() ? converter.Convert(gbk, out, &stop) : 0;
    if (converter.Valid() && stop == 0) return true;
    *badOffset = done;
    return false;
}

std::string GbkToUtf8Text(const std::string &gbk) {
    std::string result;
    std::string rest = gbk;
    while (!rest.empty()) {
        std::string part;
        size_t bad = 0;
        if (GbkToUtf8Strict(rest, &part, &bad)) {
            result += part;
            break;
        }
        result += part;
        char escape[8];
        // For "A", FF, "B" the first pass yields "A" with bad = 1, adds the escape \xFF and leaves
        // "B" for the next pass. Each failed pass drops at least one byte, so the loop ends.
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(rest[bad]));
        result += escape;
        rest.erase(0, bad + 1);
    }
    return result;
}

bool GbkToCodePoints(const std::string &gbk, std::u32string *out) {
    static thread_local Converter converter("UTF-32LE", "GBK");
    std::string bytes;
    int stop = 0;
    if (!converter.Valid()) return false;
    converter.Convert(gbk, &bytes, &stop);
    if (stop != 0 || bytes.size() % 4 != 0) return false;
    out->clear();
    // UTF-32LE fixes the byte order and brings no byte order mark, so each four bytes are one
    // character, lowest byte first on any host: 2D 4E 00 00 becomes 0x4E2D.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const auto byte = [&bytes, i](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k])); };
        out->push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return true;
}

std::string Gbk(const std::string &utf8) {
    std::string gbk, ignored;
    Utf8ToGbk(utf8, &gbk, &ignored);
    return gbk;
}

std::string Utf8(const std::string &gbk) { return GbkToUtf8Text(gbk); }

}  // namespace invoiceprint
