// The scheme editors. Each loads its file once, keeps the rows in memory
// while the operator works and, on leaving, writes them back when they
// differ from what was loaded (an emptied list too), asking first when the
// file was changed on another workstation meanwhile. Enter or F4 on an empty
// list adds a row. Both need rights level 3.
//
// STAZ_DATY: the service-length scheme (staz.stz), rows of five items of one
// multi-valued category; a row needs its first four items and a result item
// no other row has.
// SCHEM_PRZEP: a copy scheme (sch_prze.stz, or sch_prz2.stz when wz_dwietab
// is 1 and the operator picks the additional one); a row needs its source
// and target, and a source no other row has.
#pragma once

namespace context {
class App;
}

namespace service {

void STAZ_DATY(context::App& app);
void SCHEM_PRZEP(context::App& app);

}  // namespace service
