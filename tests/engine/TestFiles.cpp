/*
 * Test helpers for the engine. TempDir makes a folder with a random name and removes it with
 * everything in it. writeFile and readFile move whole files as raw bytes. directoryXml writes rows
 * as a DATAPACKET of seven string fields. sampleRows and packetOf supply ready data.
 */
#include "TestFiles.h"

#include <fstream>
#include <random>
#include <sstream>

namespace enginetest {

TempDir::TempDir()
{
    std::random_device rd;
    // Two random_device draws are appended to the name, so separate fixtures get separate folders.
    path_ = std::filesystem::temp_directory_path() / ("abonix-engine-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Owner permissions are added first so that remove_all can enter folders a test made
    // unreadable. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    // trunc replaces any old contents, and binary keeps the bytes unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string directoryXml(const std::vector<Row> &rows)
{
    static const char *names[] = {"Nsa_famili", "Nsa_initsi", "Nsa_street", "Nsa_home",
                                  "Nsa_room",   "Nsa_tele",   "Nsa_prim"};
    // Widths in the same order as names.
    static const int widths[] = {20, 5, 30, 5, 5, 9, 20};
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int f = 0; f < 7; ++f)
        x += std::string("<FIELD attrname=\"") + names[f] + "\" fieldtype=\"string\" WIDTH=\"" +
             std::to_string(widths[f]) + "\"/>";
    x += "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
    for (const Row &row : rows) {
        x += "<ROW";
        for (std::size_t f = 0; f < row.size(); ++f) {
            // An empty value is left out of the row rather than written as an empty attribute.
            if (row[f].empty())
                continue;
            std::string v;
            // Escapes &, < and " for the double-quoted attribute. The apostrophe in О'КОННОР
            // passes through unchanged.
            for (const char c : row[f]) {
                if (c == '&')
                    v += "&amp;";
                else if (c == '<')
                    v += "&lt;";
                else if (c == '"')
                    v += "&quot;";
                else
                    v += c;
            }
            x += std::string(" ") + names[f] + "=\"" + v + "\"";
        }
        x += "/>\n";
    }
    x += "</ROWDATA></DATAPACKET>\n";
    return x;
}

std::vector<Row> sampleRows()
{
    // These rows include an apostrophe, asterisks inside values, a lower-case copy of a surname
    // and empty fields.
    return {
        {"ИВАНОВ", "И.П.", "ЛЕНИНА", "12", "5", "2345678", ""},
        {"ИВАНЕНКО", "А.А.", "МИРА", "3", "", "2111111", "ДОМАШНИЙ"},
        {"ПЕТРОВ", "П.С.", "ЛЕНИНА", "7", "41", "2999999", ""},
        {"О'КОННОР", "Д.", "САДОВАЯ", "1", "1", "2000001", "*ВАЖНО"},
        {"ИВ*", "Н.Н.", "МИРА", "12", "7", "3000000", "*"},
        {"иванов", "с.с.", "мира", "2", "2", "3111111", ""},
    };
}

engine::DataPacket packetOf(const std::vector<Row> &records)
{
    engine::DataPacket p;
    for (const char *name : {"A", "B", "C"}) {
        engine::FieldDef f;
        f.name = name;
        p.fields.push_back(f);
    }
    // A store of three fields. Each row is appended as one span of its values.
    p.records = engine::RecordStore(3);
    for (const Row &r : records)
        p.records.append(std::span<const std::string>(r));
    return p;
}

} // namespace enginetest
