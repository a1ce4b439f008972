#pragma once

// The four rate sources as the fixture serves them: their paths, in the
// order the repository requests and reads them, and plain good answers,
// which read as the fixture's rates (fixture_rates.h).

#include <QByteArray>

#include <array>

namespace orvanta::testing {

inline const std::array<QByteArray, 4> sourcePaths{"/v1/cotizaciones", "/v1/dolares/paralelo",
                                                   "/api/binancep2p/USDT/VES/1", "/api/binancep2p/ETH/VES/1"};

inline const std::array<QByteArray, 4> plainBodies{
    R"([{"fuente":"oficial","moneda":"USD","promedio":36.5},{"fuente":"oficial","moneda":"EUR","promedio":40}])",
    R"({"promedio":50})", R"({"ask":40.2,"bid":39.8})", R"({"ask":100000,"bid":100000})"};

}  // namespace orvanta::testing
