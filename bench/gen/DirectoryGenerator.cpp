/*
 * Generates synthetic telephone-directory packets: each record fills seven slots (surname,
 * initials, street, house, flat, telephone, note) in the order of the packet's seven fields. The
 * small town draws from short fixed lists, skewed toward their fronts by `skewed`, while the city
 * builds thousands of surnames and streets from stems, derivations, endings and street kinds and
 * draws them through Zipf-like cumulative tables. The lists and tables are function-local statics
 * built once on first use and shared by every generator. All randomness comes from the splitmix64
 * state seeded in the constructor, so the same count, seed and place give the same directory.
 */
#include "DirectoryGenerator.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace abonixgen {

namespace {

// Men's forms; women's forms add "А" (or change "ИЙ" to "АЯ").
constexpr const char *kSurnames[] = {
    "ИВАНОВ", "СМИРНОВ", "КУЗНЕЦОВ", "ПОПОВ", "ВАСИЛЬЕВ", "ПЕТРОВ", "СОКОЛОВ", "МИХАЙЛОВ", "НОВИКОВ",
    "ФЕДОРОВ", "МОРОЗОВ", "ВОЛКОВ", "АЛЕКСЕЕВ", "ЛЕБЕДЕВ", "СЕМЕНОВ", "ЕГОРОВ", "ПАВЛОВ", "КОЗЛОВ",
    "СТЕПАНОВ", "НИКОЛАЕВ", "ОРЛОВ", "АНДРЕЕВ", "МАКАРОВ", "НИКИТИН", "ЗАХАРОВ", "ЗАЙЦЕВ", "СОЛОВЬЕВ",
    "БОРИСОВ", "ЯКОВЛЕВ", "ГРИГОРЬЕВ", "РОМАНОВ", "ВОРОБЬЕВ", "СЕРГЕЕВ", "КУЗЬМИН", "ФРОЛОВ",
    "АЛЕКСАНДРОВ", "ДМИТРИЕВ", "КОРОЛЕВ", "ГУСЕВ", "КИСЕЛЕВ", "ИЛЬИН", "МАКСИМОВ", "ПОЛЯКОВ", "СОРОКИН",
    "ВИНОГРАДОВ", "КОВАЛЕВ", "БЕЛОВ", "МЕДВЕДЕВ", "АНТОНОВ", "ТАРАСОВ", "ЖУКОВ", "БАРАНОВ", "ФИЛИППОВ",
    "КОМАРОВ", "ДАВЫДОВ", "БЕЛЯЕВ", "ГЕРАСИМОВ", "БОГДАНОВ", "ОСИПОВ", "СИДОРОВ", "МАТВЕЕВ", "ТИТОВ",
    "МАРКОВ", "МИРОНОВ", "КРЫЛОВ", "КУЛИКОВ", "КАРПОВ", "ВЛАСОВ", "МЕЛЬНИКОВ", "ДЕНИСОВ", "ГАВРИЛОВ",
    "ТИХОНОВ", "КАЗАКОВ", "АФАНАСЬЕВ", "ДАНИЛОВ", "САВЕЛЬЕВ", "ТИМОФЕЕВ", "ФОМИН", "ЧЕРНОВ", "АБРАМОВ",
    "МАРТЫНОВ", "ЕФИМОВ", "ФЕДОТОВ", "ЩЕРБАКОВ", "НАЗАРОВ", "КАЛИНИН", "ИСАЕВ", "ЧЕРНЫШЕВ", "БЫКОВ",
    "МАСЛОВ", "РОДИОНОВ", "КОНОВАЛОВ", "ЛАЗАРЕВ", "ВОРОНИН", "КЛИМОВ", "ФИЛАТОВ", "ПОНОМАРЕВ", "ГОЛУБЕВ",
    "КУДРЯВЦЕВ", "ПРОХОРОВ", "НАУМОВ", "ПОТАПОВ", "ЖУРАВЛЕВ", "ОВЧИННИКОВ", "ТРОФИМОВ", "ЛЕОНОВ",
    "СОБОЛЕВ", "ЕРМАКОВ", "КОЛЕСНИКОВ", "ГОНЧАРОВ", "ЕМЕЛЬЯНОВ", "НИКИФОРОВ", "ГРАЧЕВ", "КОТОВ",
    "ГРИШИН", "ЕФРЕМОВ", "АРХИПОВ", "ГРОМОВ", "КИРИЛЛОВ", "МАЛЫШЕВ", "ПАНОВ", "МОИСЕЕВ", "РУМЯНЦЕВ",
    "АКИМОВ", "КОНДРАТЬЕВ", "БИРЮКОВ", "ГОРБУНОВ", "АНИСИМОВ", "ЕРЕМИН", "ТИХОМИРОВ", "ГАЛКИН",
    "ЛУКЬЯНОВ", "МИХЕЕВ", "СКВОРЦОВ", "ЮДИН", "БЕЛОУСОВ", "НЕСТЕРОВ", "СИМОНОВ", "ПРОКОФЬЕВ",
    "ХАРИТОНОВ", "КНЯЗЕВ", "ЦВЕТКОВ", "ЛЕВИН", "МИТРОФАНОВ", "ВОРОНОВ", "АКСЕНОВ", "СОФРОНОВ", "МАЛЬЦЕВ",
    "ЛОГИНОВ", "ГОРШКОВ", "САВИН", "КРАСНОВ", "МАЙОРОВ", "ДЕМИДОВ", "ЕЛИСЕЕВ", "РЫБАКОВ", "САФОНОВ",
    "ПЛОТНИКОВ", "ДЕМИН", "ХОХЛОВ", "ФАДЕЕВ", "МОЛЧАНОВ", "ИГНАТОВ", "ЛИТВИНОВ", "ЕРШОВ", "УШАКОВ",
    "ДЬЯЧКОВ", "ГОРЯЧЕВ", "ЛАПИН", "ЖДАНОВ", "ЧЕРКАСОВ", "ЗИМИН", "ШУБИН", "ПОЗДНЯКОВ", "ЗУЕВ",
    "ТРЕТЬЯКОВ", "ЁЛКИН", "ЩУКИН", "ЯШИН", "ЭЙДЕЛЬМАН", "ЧАЙКОВСКИЙ", "ВЫСОЦКИЙ", "ЗАГОРСКИЙ"};

// Initials are drawn with `skewed`, so letters near the front of this list come up most often; the
// town's second initial uses `below` instead.
constexpr const char *kNameLetters[] = {"А", "В", "Г", "Д", "Е", "И", "К", "Л", "М", "Н", "О", "П",
                                        "Р", "С", "Т", "Ф", "Ю", "Я", "Б", "З", "Э", "Ш"};

// Used only by townRecord, through `skewed`, so the first streets here are the most common in a
// town.
constexpr const char *kStreets[] = {
    "ЛЕНИНА", "МИРА", "СОВЕТСКАЯ", "ГАГАРИНА", "ПУШКИНА", "КИРОВА", "МОЛОДЕЖНАЯ", "ЦЕНТРАЛЬНАЯ",
    "ШКОЛЬНАЯ", "САДОВАЯ", "ЛЕСНАЯ", "НАБЕРЕЖНАЯ", "ОКТЯБРЬСКАЯ", "КОМСОМОЛЬСКАЯ", "ЧКАЛОВА", "ПОБЕДЫ",
    "ЗАРЕЧНАЯ", "ПЕРВОМАЙСКАЯ", "ГОРЬКОГО", "ЛЕРМОНТОВА", "ЧЕХОВА", "МАЯКОВСКОГО", "ПРОЛЕТАРСКАЯ",
    "ЖУКОВА", "КАРЛА МАРКСА", "СТРОИТЕЛЕЙ", "ЮБИЛЕЙНАЯ", "ПОЛЕВАЯ", "ДРУЖБЫ", "НОВАЯ", "РАБОЧАЯ",
    "ЗЕЛЕНАЯ", "СВЕРДЛОВА", "ФРУНЗЕ", "КУЙБЫШЕВА", "ДЗЕРЖИНСКОГО", "ПРОСПЕКТ МИРА", "ПР. ЛЕНИНА",
    "ПЕР. СВЕТЛЫЙ", "ПЕР. КРАСНЫЙ", "ВОКЗАЛЬНАЯ", "ЗАВОДСКАЯ", "ПОЧТОВАЯ", "ТОЛСТОГО", "ГОГОЛЯ",
    "ЛОМОНОСОВА", "ЩОРСА", "ЭНГЕЛЬСА", "ЯБЛОЧНАЯ", "ИНТЕРНАЦИОНАЛЬНАЯ", "50 ЛЕТ ОКТЯБРЯ", "8 МАРТА",
    "БУЛЬВАР КОСМОНАВТОВ", "ТРУДА", "МАТРОСОВА", "ЧАПАЕВА", "ФУРМАНОВА", "ВАТУТИНА", "ОСТРОВСКОГО"};

// Written to the note slot only when below(10) returns 0; every other record leaves the note
// empty.
constexpr const char *kNotes[] = {"ДОМ.",        "РАБ.",     "ФАКС",        "ВЕТЕРАН", "ИНВАЛИД",
                                  "СОСЕДИ",      "ДАЧА",     "ПАРАЛЛЕЛЬНЫЙ", "КВ. КОММ.", "ДЕЖУРНЫЙ",
                                  "НЕ ЗВОНИТЬ", "ПОСЛЕ 18", "ЗАВ. АПТЕКОЙ", "ВРАЧ",     "АВТОМАТ"};


// ---- the city ---------------------------------------------------------------

// Stems of surnames; with the derivations and endings below they give some
// nineteen thousand men's surnames, each with its woman's form.
constexpr const char *kStems[] = {
    "ИВАН", "ПЕТР", "СИДОР", "СМИРН", "КУЗНЕЦ", "ПОП", "ВАСИЛЬ", "СОКОЛ", "МИХАЙЛ", "НОВИК", "ФЕДОР",
    "МОРОЗ", "ВОЛК", "АЛЕКСЕ", "ЛЕБЕД", "СЕМЕН", "ЕГОР", "ПАВЛ", "КОЗЛ", "СТЕПАН", "НИКОЛА", "ОРЛ",
    "АНДРЕ", "МАКАР", "НИКИТ", "ЗАХАР", "ЗАЙЦ", "СОЛОВЬ", "БОРИС", "ЯКОВЛ", "ГРИГОРЬ", "РОМАН",
    "ВОРОБЬ", "СЕРГЕ", "КУЗЬМ", "ФРОЛ", "ДМИТРИ", "КОРОЛ", "ГУС", "КИСЕЛ", "ИЛЬ", "МАКСИМ", "ПОЛЯК",
    "СОРОК", "ВИНОГРАД", "КОВАЛ", "БЕЛ", "МЕДВЕД", "АНТОН", "ТАРАС", "ЖУК", "БАРАН", "ФИЛИПП", "КОМАР",
    "ДАВЫД", "ГЕРАСИМ", "БОГДАН", "ОСИП", "МАТВЕ", "ТИТ", "МАРК", "МИРОН", "КРЫЛ", "КУЛИК", "КАРП",
    "ВЛАС", "МЕЛЬНИК", "ДЕНИС", "ГАВРИЛ", "ТИХОН", "КАЗАК", "АФАНАСЬ", "ДАНИЛ", "САВЕЛЬ", "ТИМОФЕ",
    "ФОМ", "ЧЕРН", "АБРАМ", "МАРТЫН", "ЕФИМ", "ФЕДОТ", "ЩЕРБАК", "НАЗАР", "КАЛИН", "ИСА", "БЫК",
    "МАСЛ", "РОДИОН", "КОНОВАЛ", "ЛАЗАР", "ВОРОН", "КЛИМ", "ФИЛАТ", "ПОНОМАР", "ГОЛУБ", "КУДРЯВ",
    "ПРОХОР", "НАУМ", "ПОТАП", "ЖУРАВЛ", "ОВЧИННИК", "ТРОФИМ", "ЛЕОН", "СОБОЛ", "ЕРМАК", "КОЛЕСНИК",
    "ГОНЧАР", "ЕМЕЛЬЯН", "НИКИФОР", "ГРАЧ", "КОТ", "ГРИШ", "ЕФРЕМ", "АРХИП", "ГРОМ", "КИРИЛЛ",
    "МАЛЫШ", "ПАН", "МОИСЕ", "РУМЯН", "АКИМ", "КОНДРАТЬ", "БИРЮК", "ГОРБУН", "АНИСИМ", "ЕРЕМ",
    "ГАЛК", "ЛУКЬЯН", "МИХЕ", "СКВОРЦ", "ЮД", "НЕСТЕР", "СИМОН", "ПРОКОФЬ", "ХАРИТОН", "КНЯЗ",
    "ЦВЕТК", "ЛЕВ", "МИТРОФАН", "АКСЕН", "СОФРОН", "МАЛЬЦ", "ЛОГИН", "ГОРШК", "САВ", "КРАСН",
    "МАЙОР", "ДЕМИД", "ЕЛИСЕ", "РЫБАК", "САФОН", "ПЛОТНИК", "ДЕМ", "ХОХЛ", "ФАДЕ", "МОЛЧАН", "ИГНАТ",
    "ЛИТВИН", "ЕРШ", "УШАК", "ДЬЯЧК", "ГОРЯЧ", "ЛАП", "ЖДАН", "ЧЕРКАС", "ЗИМ", "ШУБ", "ЗУ",
    "ТРЕТЬЯК", "ЁЛК", "ЩУК", "ЯШ", "БУЛГАК", "ГЛУШК", "ДОРОФЕ", "ЗВЕРЕВ", "КАБАН", "ЛОБАН", "МУХ",
    "НЕКРАС", "ОСТРОВ", "ПЕСК", "РЯБ", "САМОЙЛ", "ТЮРИН", "УСТИН", "ХРОМ", "ЧИЖ", "ШАРОВ", "ЭПШТЕЙН",
    "ЮРК", "ЯРОСЛАВ", "БАЖЕН", "ВЕРЕЩАГ", "ГУРЬ", "ДУБ", "ЖИЛ", "ЗОТ", "КАШИР", "ЛЫС", "МЯСНИК",
};

// Derivations between stem and ending ("" for none).
constexpr const char *kDerivations[] = {"", "ИК", "ЕНК", "УШК", "ЮШК", "АШ", "ИЛ", "ОТ", "ЯН", "ИЩ",
                                        "УН", "ЕЛ"};

// Endings of a man's surname with the woman's form beside it.
constexpr std::pair<const char *, const char *> kEndings[] = {
    {"ОВ", "ОВА"}, {"ЕВ", "ЕВА"}, {"ИН", "ИНА"}, {"СКИЙ", "СКАЯ"}, {"ЕНКО", "ЕНКО"},
    {"УК", "УК"},  {"ИЧ", "ИЧ"},  {"ЫХ", "ЫХ"},
};

// Names of streets, to which kinds and numbers are added.
constexpr const char *kStreetNames[] = {
    "ЛЕНИНА", "МИРА", "СОВЕТСКАЯ", "ГАГАРИНА", "ПУШКИНА", "КИРОВА", "МОЛОДЕЖНАЯ", "ЦЕНТРАЛЬНАЯ",
    "ШКОЛЬНАЯ", "САДОВАЯ", "ЛЕСНАЯ", "НАБЕРЕЖНАЯ", "ОКТЯБРЬСКАЯ", "КОМСОМОЛЬСКАЯ", "ЧКАЛОВА", "ПОБЕДЫ",
    "ЗАРЕЧНАЯ", "ПЕРВОМАЙСКАЯ", "ГОРЬКОГО", "ЛЕРМОНТОВА", "ЧЕХОВА", "МАЯКОВСКОГО", "ПРОЛЕТАРСКАЯ",
    "ЖУКОВА", "КАРЛА МАРКСА", "СТРОИТЕЛЕЙ", "ЮБИЛЕЙНАЯ", "ПОЛЕВАЯ", "ДРУЖБЫ", "НОВАЯ", "РАБОЧАЯ",
    "ЗЕЛЕНАЯ", "СВЕРДЛОВА", "ФРУНЗЕ", "КУЙБЫШЕВА", "ДЗЕРЖИНСКОГО", "СВЕТЛАЯ", "КРАСНАЯ", "ВОКЗАЛЬНАЯ",
    "ЗАВОДСКАЯ", "ПОЧТОВАЯ", "ТОЛСТОГО", "ГОГОЛЯ", "ЛОМОНОСОВА", "ЩОРСА", "ЭНГЕЛЬСА", "ЯБЛОЧНАЯ",
    "ИНТЕРНАЦИОНАЛЬНАЯ", "50 ЛЕТ ОКТЯБРЯ", "8 МАРТА", "КОСМОНАВТОВ", "ТРУДА", "МАТРОСОВА", "ЧАПАЕВА",
    "ФУРМАНОВА", "ВАТУТИНА", "ОСТРОВСКОГО", "РЕЧНАЯ", "ПОДГОРНАЯ", "СОСНОВАЯ", "БЕРЕЗОВАЯ", "ЛУГОВАЯ",
    "ПОЛЯРНАЯ", "СЕВЕРНАЯ", "ЮЖНАЯ", "ВОСТОЧНАЯ", "ЗАПАДНАЯ", "ТЕКСТИЛЬЩИКОВ", "МЕТАЛЛУРГОВ",
    "ЭНТУЗИАСТОВ", "ГЕРОЕВ", "ПАРТИЗАНСКАЯ", "КРАСНОАРМЕЙСКАЯ", "ПИОНЕРСКАЯ", "СПОРТИВНАЯ", "ПАРКОВАЯ",
    "ОЗЕРНАЯ", "ПРУДОВАЯ", "КЛЮЧЕВАЯ", "РОДНИКОВАЯ", "КАЛИНИНА", "БЕЛИНСКОГО", "НЕКРАСОВА", "ТУРГЕНЕВА",
    "КРЫЛОВА", "ЖЕЛЕЗНОДОРОЖНАЯ", "АВИАЦИОННАЯ", "ДОРОЖНАЯ", "ТОРГОВАЯ", "КУПЕЧЕСКАЯ", "СОБОРНАЯ",
    "МОСКОВСКАЯ", "КИЕВСКАЯ", "ЛЕНИНГРАДСКАЯ", "ОДЕССКАЯ", "ВОЛЖСКАЯ", "УРАЛЬСКАЯ", "СИБИРСКАЯ",
};

// How a street name is made a street: the plain name, a lane, an avenue,
// a numbered one, a drive, a boulevard.
constexpr const char *kStreetKinds[] = {"", "ПЕР. ", "ПР. ", "1-Я ", "2-Я ", "3-Я ", "ПР-Д ", "Б-Р "};

// Weights 1/(rank+1)^s as a cumulative table, for drawing ranks with a
// Zipf-like skew.
std::vector<double> zipfTable(std::size_t n, double s)
{
    // Example with n = 3, s = 1: weights 1, 0.5 and 0.333 give running sums 1, 1.5 and 1.833, and
    // dividing by 1.833 leaves 0.545, 0.818 and 1.0.
    std::vector<double> cumulative(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        cumulative[i] = sum += 1.0 / std::pow(static_cast<double>(i + 1), s);
    // Normalising makes the last entry 1 up to rounding, so a uniform number in [0, 1) picks a
    // rank.
    for (double &c : cumulative)
        c /= sum;
    return cumulative;
}

std::size_t drawRank(const std::vector<double> &table, double u)
{
    // With the table 0.545, 0.818, 1.0, u = 0.6 lands on rank 1 and u = 0.2 on rank 0; the min
    // keeps the rank in range when rounding leaves the last entry just below u.
    const auto it = std::upper_bound(table.begin(), table.end(), u);
    return std::min(static_cast<std::size_t>(it - table.begin()), table.size() - 1);
}

// A fixed shuffle, so that neither the alphabet nor the stem list decides
// which names are common.
template <typename T>
void shuffle(std::vector<T> &items, std::uint64_t seed)
{
    // Fisher–Yates from the back: each step advances a 64-bit linear congruential state and uses
    // it to pick a partner among the first i items, so one seed always gives one order.
    for (std::size_t i = items.size(); i > 1; --i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The high bits are taken because the low bits of a linear congruential state repeat with
        // short periods.
        std::swap(items[i - 1], items[static_cast<std::size_t>((seed >> 33) % i)]);
    }
}

// One surname in both forms; for endings such as ЕНКО both strings are the same.
struct CitySurname {
    std::string man;
    std::string woman;
};

// Every stem is combined with every derivation and every ending, so each stem yields twelve times
// eight forms.
const std::vector<CitySurname> &citySurnameForms()
{
    static const std::vector<CitySurname> forms = [] {
        std::vector<CitySurname> plain, derived;
        for (const char *stem : kStems)
            for (const char *derivation : kDerivations)
                for (const auto &[man, woman] : kEndings) {
                    // Example: ИВАН with no derivation and ОВ gives ИВАНОВ and ИВАНОВА; with ИК it
                    // gives ИВАНИКОВ, which goes to the derived group.
                    const std::string base = std::string(stem) + derivation;
                    (*derivation ? derived : plain).push_back({base + man, base + woman});
                }
        // The plain forms (ИВАНОВ, ПЕТРЕНКО) come before the derived ones
        // (ИВАНИКОВ), as they do in a real directory.
        shuffle(plain, 7);
        // Each group is shuffled on its own with its own seed, so the plain forms stay ahead of
        // all derived ones.
        shuffle(derived, 11);
        // Because the Zipf table gives the most weight to the lowest ranks, putting the plain
        // forms first makes them the frequent surnames.
        plain.insert(plain.end(), derived.begin(), derived.end());
        return plain;
    }();
    return forms;
}

const std::vector<double> &surnameRanks()
{
    // Ranks follow the order of citySurnameForms, so rank 0 is its first, most frequent form; s =
    // 0.9 sets how steeply the weights fall.
    static const std::vector<double> table = zipfTable(citySurnameForms().size(), 0.9);
    return table;
}

const std::vector<std::string> &cityStreetList()
{
    // Eight kinds times the names above, then five kinds times each stem with ОВА and ИНА, such as
    // КОЗЛОВА or ПЕР. ЗИМИНА.
    static const std::vector<std::string> streets = [] {
        std::vector<std::string> list;
        for (const char *kind : kStreetKinds)
            for (const char *name : kStreetNames)
                list.push_back(std::string(kind) + name);
        // Streets named after people, in the genitive: КОЗЛОВА, ПЕР. ЗИМИНА.
        for (const char *kind : {"", "ПЕР. ", "ПР. ", "ПР-Д ", "Б-Р "})
            for (const char *stem : kStems)
                for (const char *ending : {"ОВА", "ИНА"})
                    list.push_back(std::string(kind) + stem + ending);
        // Shuffling the whole list mixes plain, numbered and genitive streets among the frequent
        // ranks.
        shuffle(list, 13);
        return list;
    }();
    return streets;
}

const std::vector<double> &streetRanks()
{
    // s = 0.8 is flatter than the surnames' 0.9, so the most common streets lead by less.
    static const std::vector<double> table = zipfTable(cityStreetList().size(), 0.8);
    return table;
}

// Array length at compile time, used to bound draws from the fixed lists.
template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N])
{
    return N;
}

// Example: ЧАЙКОВСКИЙ loses its last four bytes (the two letters ИЙ in UTF-8) and becomes
// ЧАЙКОВСКАЯ; ИВАНОВ becomes ИВАНОВА; ЭЙДЕЛЬМАН matches no ending and comes back unchanged.
std::string womansForm(const std::string &surname)
{
    if (surname.ends_with("ИЙ"))
        return surname.substr(0, surname.size() - 4) + "АЯ";
    if (surname.ends_with("ОВ") || surname.ends_with("ЕВ") || surname.ends_with("ЁВ") || surname.ends_with("ИН"))
        return surname + "А";
    return surname;
}

} // namespace

// The state advances by a fixed step on each call and the output is mixed from it, so two
// generators with one seed produce the same sequence.
std::uint64_t DirectoryGenerator::random()
{
    // splitmix64: small, fast and the same on every platform.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Example with n = 4: u = 0.5 gives 0.25 × 4 = 1, so every u below 0.5 lands on index 0, which
// thus takes half the draws; the min keeps the index below n.
std::size_t DirectoryGenerator::skewed(std::size_t n)
{
    // The square of a uniform number favours the front of the list.
    const double u = static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53);
    return std::min(n - 1, static_cast<std::size_t>(u * u * static_cast<double>(n)));
}

// Stores the seed as splitmix64's starting state and the place that selects how next builds
// records.
DirectoryGenerator::DirectoryGenerator(std::uint64_t seed, Place place) : state_(seed), place_(place)
{
}

// The men's forms only, in the shuffled order used for ranks, built once from citySurnameForms.
const std::vector<std::string> &DirectoryGenerator::citySurnames()
{
    static const std::vector<std::string> men = [] {
        std::vector<std::string> list;
        for (const CitySurname &s : citySurnameForms())
            list.push_back(s.man);
        return list;
    }();
    return men;
}

// The same list that cityRecord draws streets from, in rank order.
const std::vector<std::string> &DirectoryGenerator::cityStreets()
{
    return cityStreetList();
}

// Each call consumes random numbers, so the sequence of records depends on how many came before.
DirectoryGenerator::Record DirectoryGenerator::next()
{
    return place_ == Place::City ? cityRecord() : townRecord();
}

// A nonzero below(2) keeps the man's form; otherwise womansForm derives the woman's.
DirectoryGenerator::Record DirectoryGenerator::townRecord()
{
    Record r;
    const std::string surname = kSurnames[skewed(countOf(kSurnames))];
    r[0] = below(2) ? surname : womansForm(surname);
    // The initials are one or two letters, each followed by a dot, such as "А." or "А.В.".
    r[1] = std::string(kNameLetters[skewed(countOf(kNameLetters))]) + ".";
    if (below(10) != 0)
        r[1] += std::string(kNameLetters[below(countOf(kNameLetters))]) + ".";
    r[2] = kStreets[skewed(countOf(kStreets))];
    fillAddressAndNumber(r);
    return r;
}

// Surnames and streets come from the Zipf tables over the built city lists; unlike the town, both
// initials are drawn with `skewed`.
DirectoryGenerator::Record DirectoryGenerator::cityRecord()
{
    Record r;
    const CitySurname &surname = citySurnameForms()[drawRank(surnameRanks(), uniform())];
    r[0] = below(2) ? surname.man : surname.woman;
    r[1] = std::string(kNameLetters[skewed(countOf(kNameLetters))]) + ".";
    if (below(10) != 0)
        r[1] += std::string(kNameLetters[skewed(countOf(kNameLetters))]) + ".";
    r[2] = cityStreetList()[drawRank(streetRanks(), uniform())];
    fillAddressAndNumber(r);
    return r;
}

// Fills slots 3 to 6, the part shared by town and city records.
void DirectoryGenerator::fillAddressAndNumber(Record &r)
{
    // House numbers run from 1 to 150, favouring low numbers through `skewed`, sometimes with a
    // suffix such as "12А" or "12/3".
    r[3] = std::to_string(1 + skewed(150));
    if (below(12) == 0)
        r[3] += below(2) ? "А" : "/" + std::to_string(1 + below(4));
    if (below(7) != 0) // a private house has no flat
        r[4] = std::to_string(1 + below(below(4) == 0 ? 300 : 90));
    // The telephone is a leading digit from 2 + below(6) written in front of 100000 +
    // below(900000): 3 and 452718 give 3452718.
    r[5] = std::to_string(2 + below(6)) + std::to_string(100000 + below(900000));
    if (below(10) == 0)
        r[6] = kNotes[below(countOf(kNotes))];
}

// The field order here is the slot order of a Record: slot 0 goes to Nsa_famili and slot 6 to
// Nsa_prim.
engine::DataPacket DirectoryGenerator::emptyDirectory()
{
    static const std::pair<const char *, int> fields[] = {{"Nsa_famili", 20}, {"Nsa_initsi", 5}, {"Nsa_street", 30},
                                                          {"Nsa_home", 5},    {"Nsa_room", 5},   {"Nsa_tele", 9},
                                                          {"Nsa_prim", 20}};
    engine::DataPacket p;
    for (const auto &[name, width] : fields) {
        engine::FieldDef f;
        f.name = name;
        f.width = width;
        p.fields.push_back(f);
    }
    // The 7 matches the seven fields above and the seven slots each record appends.
    p.records = engine::RecordStore(7);
    return p;
}

// Builds a fresh generator, so the output depends only on count, seed and place; the benchmarks
// use seed 1 with Place::City.
engine::DataPacket DirectoryGenerator::directory(std::size_t count, std::uint64_t seed, Place place)
{
    engine::DataPacket p = emptyDirectory();
    p.records.reserve(count);
    DirectoryGenerator gen(seed, place);
    for (std::size_t i = 0; i < count; ++i) {
        const Record r = gen.next();
        // Each record is appended as a span over its seven strings in field order.
        p.records.append(std::span<const std::string>(r));
    }
    return p;
}

} // namespace abonixgen
