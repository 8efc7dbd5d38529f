/*
 * Applies the one pricing rule: a tariffed entry pays its charges, any other pays its seconds at
 * its hourly price, and either adds its bytes at its per-MB price.
 */
#include "cost.h"

bool hasCost(const EntryPrices& prices, bool charged)
{
    return prices.tariffed ? charged : prices.perHour || prices.perMegabyte;
}

void addCost(CostSum& sum, const EntryPrices& prices, const Use& use)
{
    if (prices.tariffed)
        sum.add(Money::fromUnits(use.charge));
    else if (prices.perHour)
        sum.add(use.seconds, *prices.perHour);
    if (prices.perMegabyte)
        sum.addVolume(use.bytes, *prices.perMegabyte);
}

Money cost(const EntryPrices& prices, const Use& use)
{
    CostSum sum;
    addCost(sum, prices, use);
    return sum.total();
}
