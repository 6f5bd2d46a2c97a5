#pragma once

// The data file's XML form:
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//   <FIELD attrname="Nsa_famili" fieldtype="string" WIDTH="20"/>...
//   </FIELDS><PARAMS/></METADATA><ROWDATA>
//   <ROW Nsa_famili="..." .../>...
//   </ROWDATA></DATAPACKET>
// A required field carries required="true"; an empty value is left out of
// its ROW. Written in UTF-8; read in UTF-8 or windows-1251.

#include "engine/DataPacket.h"

namespace engine {

class InputFile;
class OutputStream;
class RecordTable;

class XmlDataFile {
public:
    // Throws DataSetError naming what is wrong and where.
    static DataPacket read(InputFile &file);
    // Every record of the table, in the data set's order.
    static void write(const RecordTable &table, OutputStream &out);
    // Every record of the packet, in its order.
    static void write(const DataPacket &packet, OutputStream &out);
};

} // namespace engine
