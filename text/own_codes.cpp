/*
 * Gives each distinct written form the next index, which maps one to one onto a lead and trail,
 * and finds it again through a hash table in `slot`.
 */
#include "text/own_codes.h"

#include <cstring>

namespace {

size_t slotOf(WrittenForm form) {
    uint32_t h = (form.bytes ^ form.length << 29) * 0x9E3779B1u;
    return h >> (32 - 13);
}
static_assert(OwnCodes::slotCount == 1u << 13, "slotOf gives 13 bits");

}  // namespace

void clearOwnCodes(OwnCodes& own) {
    own.count = 0;
    std::memset(own.slot, 0, sizeof own.slot);
}

bool takeOwnCode(OwnCodes& own, uint32_t character, WrittenForm form, HanziCode& code) {
    size_t at = slotOf(form);
    // Linear probing ends because at most 3008 of the 8192 slots fill.
    for (;; at = (at + 1) % OwnCodes::slotCount) {
        uint16_t held = own.slot[at];
        if (held == 0) break;
        const WrittenForm& f = own.form[held - 1];
        // Forms are compared, not characters, so two Big5 codes read as one character keep
        // separate codes.
        if (f.bytes == form.bytes && f.length == form.length) {
            code = {static_cast<uint8_t>(firstOwnLead + (held - 1) / cellsPerRow),
                    static_cast<uint8_t>(firstCell + (held - 1) % cellsPerRow)};
            return true;
        }
    }
    // Checked after the search, so a full table still finds known forms.
    if (own.count == ownCodeCapacity) return false;
    const int k = own.count++;
    own.character[k] = character;
    own.form[k] = form;
    own.slot[at] = static_cast<uint16_t>(k + 1);
    code = {static_cast<uint8_t>(firstOwnLead + k / cellsPerRow), static_cast<uint8_t>(firstCell + k % cellsPerRow)};
    return true;
}

int ownCodeIndex(const OwnCodes& own, uint8_t lead, uint8_t trail) {
    if (!isOwnCode(lead, trail)) return -1;
    // Code 82A1 gives 1 * 94 + 0 = 94, held once count reaches 95.
    int k = (lead - firstOwnLead) * cellsPerRow + (trail - firstCell);
    return k < own.count ? k : -1;
}
