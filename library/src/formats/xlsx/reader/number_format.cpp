#include "formats/xlsx/reader/number_format.h"

namespace brevora::xlsx::reader {

bool is_builtin_date_format(uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

namespace {

bool date_letter(char c) {
    switch (c) {
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
            return true;
        default: return false;
    }
}

}  // namespace

bool is_date_format_code(std::string_view code) {
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is
        } else if (c == '[') {
            size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            std::string_view inner = code.substr(i + 1, end - i - 1);
            // Elapsed time: [h], [hh], [mm], [ss] ...
            bool elapsed = !inner.empty();
            for (char x : inner)
                if (x != inner[0] || !(x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S'))
                    elapsed = false;
            if (elapsed) return true;
            i = end;
        } else if (date_letter(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace brevora::xlsx::reader
