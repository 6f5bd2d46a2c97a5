#pragma once

#include <QObject>

namespace engine { class DataSet; }

namespace platform {

// Binds a data set to the controls that show it. With automatic editing on,
// changing a grid cell puts the current record into editing; off, the grid
// cannot start editing a record.
class DataSource : public QObject {
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);

    void setDataSet(engine::DataSet *dataSet);
    engine::DataSet *dataSet() const { return m_dataSet; }

    void setAutoEdit(bool on);
    bool autoEdit() const { return m_autoEdit; }

signals:
    void dataSetChanged();
    void autoEditChanged(bool on);

private:
    engine::DataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
};

} // namespace platform
