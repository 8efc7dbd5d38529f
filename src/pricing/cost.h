#pragma once
// The one rule of what connections cost, for every surface: one row, or several rows of one
// entry summed together, at that entry's prices. An entry billed by a tariff pays its rows'
// charges for their time (each computed from what the row holds: charges.h, rowCharge); any
// other entry pays its seconds at its cost per hour; either pays its traffic at its plan's
// price per MB. Everything adds up exactly (CostSum) and is rounded once where it is shown,
// so that the cost of rows summed together is by construction the sum of their costs.

#include "money.h"

#include <optional>

// An entry's prices, as pricebook.h reads them.
struct EntryPrices {
    std::optional<Money> perHour;     // its cost per hour
    std::optional<Money> perMegabyte; // its plan's price per MB, both ways
    bool tariffed = false;            // its time is billed by its tariff's charges
    bool operator==(const EntryPrices&) const = default;
};

// What one row, or several of one entry, used: seconds, counted bytes both ways, and the
// tariff's charges of their time (ten-thousandths; only an entry billed by a tariff pays
// them).
struct Use {
    qint64 seconds = 0;
    qint64 bytes = 0;
    qint64 charge = 0;
};

// Whether a row has a cost to show: its entry has a price, and where a tariff bills it, the
// row's charge is known (charged). A row without one is shown without a cost.
bool hasCost(const EntryPrices& prices, bool charged);

// Adds what use costs at prices to sum.
void addCost(CostSum& sum, const EntryPrices& prices, const Use& use);
// The same for one row alone, rounded once.
Money cost(const EntryPrices& prices, const Use& use);
