/*
 * Holds the fixed list of course words for the real-speech check. Each entry gives a recording's
 * file stem, the word as said, and its near words. findRealWord looks a recording's stem up in
 * that list, and realKey turns a text into a key starting "rw-".
 */
#include "realspeech.h"

#include <cctype>

namespace varnolt::evaluate {

// The table is built on the first call and shared afterwards. Returning it by reference keeps the
// pointers from findRealWord valid for the whole run. An empty near-word list means the word is
// checked only against itself.
const std::vector<RealWord>& realWords() {
    // Near words: real words that differ by one substituted, added or dropped phoneme in US
    // English. Long words seldom have one; a plural is then the nearest real word.
    static const std::vector<RealWord> kWords = {
        {"ball", "ball", {"bell", "wall", "fall"}},
        {"bow", "bow", {"go", "toe", "bay"}},
        {"coat", "coat", {"goat", "boat", "cot"}},
        {"ear", "ear", {"hear", "year", "air"}},
        {"earring", "earring", {"hearing"}},
        {"eye", "eye", {"high", "my", "buy"}},
        {"eyebrow", "eyebrow", {"highbrow"}},
        {"flower", "flower", {"glower", "flowers"}},
        {"hair", "hair", {"chair", "here", "bear"}},
        {"hat", "hat", {"cat", "hot", "hit"}},
        {"moustache", "moustache", {}},
        {"mouth", "mouth", {"mouse", "south"}},
        {"nose", "nose", {"rose", "note"}},
        {"shoe", "shoe", {"she", "show", "chew"}},
        {"shorts", "shorts", {"sorts", "short"}},
        {"skirt", "skirt", {"squirt", "skit"}},
        {"spectacles", "spectacles", {"spectacle"}},
        {"stick", "stick", {"stack", "sick", "stuck"}},
        {"sunglasses", "sunglasses", {}},
        {"tie", "tie", {"pie", "toy", "tea"}},
        {"umbrella", "umbrella", {"umbrellas"}},
        {"egypt_arch", "arch", {"march", "art"}},
        {"egypt_birds", "birds", {"words", "bird"}},
        {"egypt_boy", "boy", {"toy", "joy", "bay"}},
        {"egypt_bridge", "bridge", {"fridge", "ridge"}},
        {"egypt_camel", "camel", {"camels"}},
        {"egypt_cart", "cart", {"card", "part", "dart"}},
        {"egypt_column", "column", {"columns"}},
        {"egypt_donkey", "donkey", {"monkey"}},
        {"egypt_girl", "girl", {"curl", "pearl"}},
        {"egypt_grass", "grass", {"glass", "brass", "gross"}},
        {"egypt_man", "man", {"men", "pan", "mad"}},
        {"egypt_oasis", "oasis", {}},
        {"egypt_palmtree", "palm tree", {"palm trees"}},
        {"egypt_pyramid", "pyramid", {"pyramids"}},
        {"egypt_road", "road", {"load", "robe", "rude"}},
        {"egypt_sphynx", "sphinx", {}},
        {"egypt_well", "well", {"bell", "will", "wall"}},
        {"egypt_woman", "woman", {}},
        {"moon_alien", "alien", {"aliens"}},
        {"moon_astronaut", "astronaut", {"astronauts"}},
        {"moon_earth", "earth", {"birth", "worth"}},
        {"moon_fallingstar", "falling star", {"falling stars"}},
        {"moon_hotel", "hotel", {"hotels"}},
        {"moon_monster", "monster", {"monsters"}},
        {"moon_moonwalker", "moonwalker", {}},
        {"moon_planet", "planet", {"planets"}},
        {"moon_radar", "radar", {"raider"}},
        {"moon_rocket", "rocket", {"pocket", "locket", "racket"}},
        {"moon_satellite", "satellite", {"satellites"}},
        {"moon_sign", "sign", {"line", "sight", "fine"}},
        {"moon_star", "star", {"scar", "start"}},
        {"moon_ufo", "UFO", {}},
        {"pizzeria_anchovy", "anchovy", {}},
        {"pizzeria_bacon", "bacon", {"beacon"}},
        {"pizzeria_broccolli", "broccoli", {}},
        {"pizzeria_cheese", "cheese", {"keys", "these", "choose"}},
        {"pizzeria_cucumber", "cucumber", {"cucumbers"}},
        {"pizzeria_mushroom", "mushroom", {"mushrooms"}},
        {"pizzeria_olive", "olive", {"olives"}},
        {"pizzeria_onion", "onion", {"onions"}},
        {"pizzeria_oregano", "oregano", {}},
        {"pizzeria_pepper", "pepper", {"paper"}},
        {"pizzeria_pepperoni", "pepperoni", {}},
        {"pizzeria_pineapple", "pineapple", {"pineapples"}},
        {"pizzeria_salami", "salami", {}},
        {"pizzeria_tomato", "tomato", {}},
        {"tv_bicycle", "bicycle", {"bicycles"}},
        {"tv_car", "car", {"bar", "card", "jar"}},
        {"tv_cyclist", "cyclist", {"cyclists"}},
        {"tv_train", "train", {"drain", "brain"}},
        {"tv_tree", "tree", {"three", "free", "tray"}},
    };
    return kWords;
}

// Each byte that is not a letter or digit becomes '-', including each byte of a multibyte
// character, and letters are lowered: "palm tree" gives "rw-palm-tree" and "UFO" gives "rw-ufo".
// The unsigned char casts keep isalnum and tolower defined for bytes above 127.
std::string realKey(const std::string& text) {
    std::string key = "rw-";
    for (char c : text)
        key += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                   : '-';
    return key;
}

// Linear scan with an exact, case-sensitive match on the first field, such as "egypt_arch". It
// returns the first matching entry, or nullptr when none matches.
const RealWord* findRealWord(const std::string& stem) {
    for (const RealWord& w : realWords())
        if (w.file == stem) return &w;
    return nullptr;
}

}  // namespace varnolt::evaluate
