#pragma once

// For the breadcrumb bar's tests: waiting until the bar's work is done, and naming where it is.

#include "PoolsIdle.h"
#include "core/base/KivShellTypes.h"
#include "core/idlist/KivItemIdList.h"

#include <QCoreApplication>
#include <QString>
#include <QtTest>

namespace kiv::test {

// The path of pList, "<none>" without one.
inline QString PathOf(const IItemIdListPtr& pList)
{
    return pList ? pList->Path() : QStringLiteral("<none>");
}

// Everything the bar asked of the workers was answered and delivered.
inline void Settle()
{
    // The bar starts its work for a new row when the event loop turns.
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(PoolsIdle(), 20000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace kiv::test
