#pragma once

// One element printed on a report band: a label with a fixed caption, a data
// text that prints a field of the current record, or a system-data field
// (page number, date and time) after a fixed text. The element's objectName
// is its name in the report's layout.

#include "platform/report/ReportLayout.h"

#include <QObject>
#include <QString>

namespace platform {

class ReportBand;

class ReportElement : public QObject {
    Q_OBJECT

public:
    enum class Kind { Label, DataText, SystemData };
    enum class SystemData { PageNumber, DateTime };

    // `content` is a label's caption, a data text's field, or the text that
    // system data prints before its value; the layout's width is kept.
    ReportElement(ReportBand *band, const QString &name, Kind kind, const ElementLayout &layout,
                  const QString &content = QString());

    Kind kind() const { return m_kind; }
    const ElementLayout &layout() const { return m_layout; }
    double left() const { return m_layout.left; }
    double top() const { return m_layout.top; }
    double width() const { return m_layout.width; }
    double height() const { return m_layout.height; }

    // Label: the caption; an auto-size label takes the width of a new caption at once.
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // Data text: the field it prints.
    const QString &dataField() const { return m_dataField; }
    void setDataField(const QString &field) { m_dataField = field; }

    // System data: what it prints, after its text.
    SystemData systemData() const { return m_systemData; }
    void setSystemData(SystemData data) { m_systemData = data; }
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

private:
    Kind m_kind;
    ElementLayout m_layout;
    QString m_caption;
    QString m_dataField;
    SystemData m_systemData = SystemData::PageNumber;
    QString m_text;
};

} // namespace platform
