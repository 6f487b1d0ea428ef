/*
 * Reads a text field a line at a time, checking length before characters, and writes the caller's
 * array only once a line passes both.
 */
#include <cstring>

#include "console/console.h"
#include "input/ascii.h"
#include "input/entry.h"

namespace {

constexpr char lengthRefused[] = " Dimenisone non consentita. Ripeti!!\n";
constexpr char characterRefused[] = " Ci sono caratteri non consentiti.Ripeti!!\n";

bool isAdmitted(char c) { return isAsciiLetter(c) || c == ' ' || c == '\''; }

}  // namespace

bool readString(const char* messaggio, char* stringa, std::uint32_t dim)
{
    console::writeText(messaggio);
    console::Line provvisorio;
    bool errore;
    do {
        errore = false;
        if (!console::readLine(provvisorio)) return false;
        const std::size_t length = provvisorio.length;
        // A dim of 4 admits 1 to 3 characters; a dim of 0 would wrap the limit to 4294967295.
        if (length == 0 || length > dim - 1) {
            console::writeText(lengthRefused);
            errore = true;
            // In a do-while this jumps to the condition, so errore must already be true.
            continue;
        }
        for (std::size_t i = 0; i < length; ++i) provvisorio.text[i] = toLowerAscii(provvisorio.text[i]);
        bool flag = false;
        for (std::size_t i = 0; i < length && !flag; ++i) {
            if (!isAdmitted(provvisorio.text[i])) {
                console::writeText(characterRefused);
                flag = true;
                errore = true;
            }
        }
    } while (errore);
    // The extra byte is the terminator, so at most dim bytes are written.
    std::memcpy(stringa, provvisorio.text, provvisorio.length + 1);
    return true;
}
