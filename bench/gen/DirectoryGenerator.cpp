#include "DirectoryGenerator.h"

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

constexpr const char *kNameLetters[] = {"А", "В", "Г", "Д", "Е", "И", "К", "Л", "М", "Н", "О", "П",
                                        "Р", "С", "Т", "Ф", "Ю", "Я", "Б", "З", "Э", "Ш"};

constexpr const char *kStreets[] = {
    "ЛЕНИНА", "МИРА", "СОВЕТСКАЯ", "ГАГАРИНА", "ПУШКИНА", "КИРОВА", "МОЛОДЕЖНАЯ", "ЦЕНТРАЛЬНАЯ",
    "ШКОЛЬНАЯ", "САДОВАЯ", "ЛЕСНАЯ", "НАБЕРЕЖНАЯ", "ОКТЯБРЬСКАЯ", "КОМСОМОЛЬСКАЯ", "ЧКАЛОВА", "ПОБЕДЫ",
    "ЗАРЕЧНАЯ", "ПЕРВОМАЙСКАЯ", "ГОРЬКОГО", "ЛЕРМОНТОВА", "ЧЕХОВА", "МАЯКОВСКОГО", "ПРОЛЕТАРСКАЯ",
    "ЖУКОВА", "КАРЛА МАРКСА", "СТРОИТЕЛЕЙ", "ЮБИЛЕЙНАЯ", "ПОЛЕВАЯ", "ДРУЖБЫ", "НОВАЯ", "РАБОЧАЯ",
    "ЗЕЛЕНАЯ", "СВЕРДЛОВА", "ФРУНЗЕ", "КУЙБЫШЕВА", "ДЗЕРЖИНСКОГО", "ПРОСПЕКТ МИРА", "ПР. ЛЕНИНА",
    "ПЕР. СВЕТЛЫЙ", "ПЕР. КРАСНЫЙ", "ВОКЗАЛЬНАЯ", "ЗАВОДСКАЯ", "ПОЧТОВАЯ", "ТОЛСТОГО", "ГОГОЛЯ",
    "ЛОМОНОСОВА", "ЩОРСА", "ЭНГЕЛЬСА", "ЯБЛОЧНАЯ", "ИНТЕРНАЦИОНАЛЬНАЯ", "50 ЛЕТ ОКТЯБРЯ", "8 МАРТА",
    "БУЛЬВАР КОСМОНАВТОВ", "ТРУДА", "МАТРОСОВА", "ЧАПАЕВА", "ФУРМАНОВА", "ВАТУТИНА", "ОСТРОВСКОГО"};

constexpr const char *kNotes[] = {"ДОМ.",        "РАБ.",     "ФАКС",        "ВЕТЕРАН", "ИНВАЛИД",
                                  "СОСЕДИ",      "ДАЧА",     "ПАРАЛЛЕЛЬНЫЙ", "КВ. КОММ.", "ДЕЖУРНЫЙ",
                                  "НЕ ЗВОНИТЬ", "ПОСЛЕ 18", "ЗАВ. АПТЕКОЙ", "ВРАЧ",     "АВТОМАТ"};

template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N])
{
    return N;
}

std::string womansForm(const std::string &surname)
{
    if (surname.ends_with("ИЙ"))
        return surname.substr(0, surname.size() - 4) + "АЯ";
    if (surname.ends_with("ОВ") || surname.ends_with("ЕВ") || surname.ends_with("ЁВ") || surname.ends_with("ИН"))
        return surname + "А";
    return surname;
}

} // namespace

std::uint64_t DirectoryGenerator::random()
{
    // splitmix64: small, fast and the same on every platform.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::size_t DirectoryGenerator::skewed(std::size_t n)
{
    // The square of a uniform number favours the front of the list.
    const double u = static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53);
    return std::min(n - 1, static_cast<std::size_t>(u * u * static_cast<double>(n)));
}

DirectoryGenerator::Record DirectoryGenerator::next()
{
    Record r;
    const std::string surname = kSurnames[skewed(countOf(kSurnames))];
    r[0] = below(2) ? surname : womansForm(surname);
    r[1] = std::string(kNameLetters[skewed(countOf(kNameLetters))]) + ".";
    if (below(10) != 0)
        r[1] += std::string(kNameLetters[below(countOf(kNameLetters))]) + ".";
    r[2] = kStreets[skewed(countOf(kStreets))];
    r[3] = std::to_string(1 + skewed(150));
    if (below(12) == 0)
        r[3] += below(2) ? "А" : "/" + std::to_string(1 + below(4));
    if (below(7) != 0) // a private house has no flat
        r[4] = std::to_string(1 + below(below(4) == 0 ? 300 : 90));
    r[5] = std::to_string(2 + below(6)) + std::to_string(100000 + below(900000));
    if (below(10) == 0)
        r[6] = kNotes[below(countOf(kNotes))];
    return r;
}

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
    p.records = engine::RecordStore(7);
    return p;
}

engine::DataPacket DirectoryGenerator::directory(std::size_t count, std::uint64_t seed)
{
    engine::DataPacket p = emptyDirectory();
    p.records.reserve(count);
    DirectoryGenerator gen(seed);
    for (std::size_t i = 0; i < count; ++i) {
        const Record r = gen.next();
        p.records.append(std::span<const std::string>(r));
    }
    return p;
}

} // namespace abonixgen
