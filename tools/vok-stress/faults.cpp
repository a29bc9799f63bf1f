/*
 * Picks a client and a fault at random, publishing the fault's name first so a watchdog report
 * shows which one hung.
 */
#include "faults.h"

void Faults::strike(Dice& dice) {
    Client client = static_cast<Client>(dice.pick(kClients));
    ThreadState& me = pacing.fault();
    size_t way = static_cast<size_t>(dice.pick(site.faults()));
    ++stats.clients[client].deaths;
    me.state = site.faultName(way);
    site.strike(way, Strike{client, dice, pacing, threads});
    me.state = "between faults";
}
