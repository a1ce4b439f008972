#pragma once

// The four rate sources as the fixture serves them: their paths, in the
// order the repository requests and reads them, and plain good answers.

#include <QByteArray>

#include <array>

namespace orvanta::testing {

inline const std::array<QByteArray, 4> sourcePaths{"/v1/cotizaciones", "/v1/dolares/paralelo",
                                                   "/api/binancep2p/USDT/VES/1", "/api/binancep2p/ETH/VES/1"};

inline const std::array<QByteArray, 4> plainBodies{
    R"([{"fuente":"oficial","moneda":"USD","promedio":36.5},{"fuente":"oficial","moneda":"EUR","promedio":39.1}])",
    R"({"promedio":41.25})", R"({"ask":40,"bid":38})", R"({"ask":120000,"bid":119000})"};

}  // namespace orvanta::testing
