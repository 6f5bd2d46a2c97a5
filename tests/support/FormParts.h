#pragma once

// The forms' parts as a test reaches them: by the objectNames of their
// layouts, never through members of the forms.

#include "engine/DataSet.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DataSource.h"

#include <QAction>
#include <QObject>
#include <QtGlobal>

// The child of `form` named `name` (at any depth); a missing one ends the test program.
template <class T>
T *part(const QObject &form, const char *name)
{
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s", qPrintable(form.objectName()), name);
    return found;
}

// The menu item named `name`.
inline QAction *action(const QObject &form, const char *name)
{
    return part<QAction>(form, name);
}

// The search field with tab order `tabOrder` (0 to 6).
inline platform::Edit *field(const QObject &form, int tabOrder)
{
    for (platform::Edit *edit : form.findChildren<platform::Edit *>())
        if (edit->tabOrder() == tabOrder && edit->objectName().startsWith(QLatin1String("Edit")))
            return edit;
    qFatal("no search field with tab order %d", tabOrder);
}

// The data set the window shows (Table1), behind its data source.
inline engine::DataSet &dataSet(const QObject &form)
{
    engine::DataSet *table = part<platform::DataSource>(form, "DataSource1")->dataSet();
    if (!table)
        qFatal("DataSource1 has no data set");
    return *table;
}
