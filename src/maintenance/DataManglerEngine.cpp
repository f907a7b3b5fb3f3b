// The demo-data mangler.
#include "maintenance/DataManglerEngine.h"

#include "common/Permissions.h"
#include "data/core/StdCalcFields.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QRandomGenerator>

#include <array>
#include <memory>

namespace kivo {

namespace DataMangler {

// Common English-language names.
const std::array<const char *, 500> kSurnames = {
    "SMITH",     "JOHNSON",    "WILLIAMS", "BROWN",      "JONES",      "MILLER",     "DAVIS",       "WILSON",
    "ANDERSON",  "TAYLOR",     "THOMAS",   "MOORE",      "MARTIN",     "JACKSON",    "THOMPSON",    "WHITE",
    "HARRIS",    "CLARK",      "LEWIS",    "ROBINSON",   "WALKER",     "YOUNG",      "ALLEN",       "KING",
    "WRIGHT",    "SCOTT",      "HILL",     "GREEN",      "ADAMS",      "BAKER",      "NELSON",      "CARTER",
    "MITCHELL",  "ROBERTS",    "TURNER",   "PHILLIPS",   "CAMPBELL",   "PARKER",     "EVANS",       "EDWARDS",
    "COLLINS",   "STEWART",    "MORRIS",   "ROGERS",     "REED",       "COOK",       "MORGAN",      "BELL",
    "MURPHY",    "BAILEY",     "COOPER",   "RICHARDSON", "COX",        "HOWARD",     "WARD",        "PETERSON",
    "GRAY",      "JAMES",      "WATSON",   "BROOKS",     "KELLY",      "SANDERS",    "PRICE",       "BENNETT",
    "WOOD",      "BARNES",     "ROSS",     "HENDERSON",  "COLEMAN",    "JENKINS",    "PERRY",       "POWELL",
    "LONG",      "PATTERSON",  "HUGHES",   "FLORES",     "WASHINGTON", "BUTLER",     "SIMMONS",     "FOSTER",
    "BRYANT",    "ALEXANDER",  "RUSSELL",  "GRIFFIN",    "HAYES",      "MYERS",      "FORD",        "HAMILTON",
    "GRAHAM",    "SULLIVAN",   "WALLACE",  "WOODS",      "COLE",       "WEST",       "JORDAN",      "OWENS",
    "REYNOLDS",  "FISHER",     "ELLIS",    "HARRISON",   "GIBSON",     "MCDONALD",   "CRUZ",        "MARSHALL",
    "GOMEZ",     "MURRAY",     "FREEMAN",  "WELLS",      "WEBB",       "SIMPSON",    "STEVENS",     "TUCKER",
    "PORTER",    "HUNTER",     "HICKS",    "CRAWFORD",   "HENRY",      "BOYD",       "MASON",       "KENNEDY",
    "WARREN",    "DIXON",      "BURNS",    "GORDON",     "SHAW",       "HOLMES",     "RICE",        "ROBERTSON",
    "HUNT",      "BLACK",      "DANIELS",  "PALMER",     "MILLS",      "NICHOLS",    "GRANT",       "KNIGHT",
    "FERGUSON",  "STONE",      "HAWKINS",  "DUNN",       "PERKINS",    "HUDSON",     "SPENCER",     "GARDNER",
    "STEPHENS",  "PAYNE",      "PIERCE",   "BERRY",      "MATTHEWS",   "ARNOLD",     "WAGNER",      "WILLIS",
    "RAY",       "WATKINS",    "OLSON",    "CARROLL",    "DUNCAN",     "SNYDER",     "HART",        "CUNNINGHAM",
    "BRADLEY",   "LANE",       "ANDREWS",  "HARPER",     "FOX",        "RILEY",      "ARMSTRONG",   "CARPENTER",
    "WEAVER",    "GREENE",     "LAWRENCE", "ELLIOTT",    "CHAVEZ",     "SIMS",       "AUSTIN",      "PETERS",
    "KELLEY",    "FRANKLIN",   "LAWSON",   "FIELDS",     "RYAN",       "SCHMIDT",    "CARR",        "CASTILLO",
    "WHEELER",   "CHAPMAN",    "OLIVER",   "MONTGOMERY", "RICHARDS",   "WILLIAMSON", "JOHNSTON",    "BANKS",
    "MEYER",     "BISHOP",     "MCCOY",    "HOWELL",     "MORRISON",   "HANSEN",     "HARVEY",      "LITTLE",
    "BURTON",    "STANLEY",    "NGUYEN",   "GEORGE",     "JACOBS",     "REID",       "FULLER",      "LYNCH",
    "DEAN",      "GILBERT",    "GARRETT",  "WELCH",      "LARSON",     "FRAZIER",    "BURKE",       "HANSON",
    "DAY",       "MENDOZA",    "MORENO",   "BOWMAN",     "MEDINA",     "FOWLER",     "BREWER",      "HOFFMAN",
    "CARLSON",   "SILVA",      "PEARSON",  "HOLLAND",    "DOUGLAS",    "FLEMING",    "JENSEN",      "VARGAS",
    "BYRD",      "DAVIDSON",   "HOPKINS",  "MAY",        "TERRY",      "HERRERA",    "WADE",        "SOTO",
    "WALTERS",   "CURTIS",     "NEAL",     "CALDWELL",   "LOWE",       "JENNINGS",   "BARNETT",     "GRAVES",
    "JIMENEZ",   "HORTON",     "SHELTON",  "BARRETT",    "OBRIEN",     "CASTRO",     "SUTTON",      "GREGORY",
    "MCKINNEY",  "LUCAS",      "MILES",    "CRAIG",      "RODRIQUEZ",  "CHAMBERS",   "HOLT",        "LAMBERT",
    "FLETCHER",  "WATTS",      "BATES",    "HALE",       "RHODES",     "PENA",       "BECK",        "NEWMAN",
    "HAYNES",    "MCDANIEL",   "MENDEZ",   "BUSH",       "VAUGHN",     "PARKS",      "DAWSON",      "SANTIAGO",
    "NORRIS",    "HARDY",      "LOVE",     "STEELE",     "CURRY",      "POWERS",     "SCHULTZ",     "BARKER",
    "GUZMAN",    "PAGE",       "MUNOZ",    "BALL",       "KELLER",     "CHANDLER",   "WEBER",       "LEONARD",
    "WALSH",     "LYONS",      "RAMSEY",   "WOLFE",      "SCHNEIDER",  "MULLINS",    "BENSON",      "SHARP",
    "BOWEN",     "DANIEL",     "BARBER",   "CUMMINGS",   "HINES",      "BALDWIN",    "GRIFFITH",    "VALDEZ",
    "HUBBARD",   "SALAZAR",    "REEVES",   "WARNER",     "STEVENSON",  "BURGESS",    "SANTOS",      "TATE",
    "CROSS",     "GARNER",     "MANN",     "MACK",       "MOSS",       "THORNTON",   "DENNIS",      "MCGEE",
    "FARMER",    "DELGADO",    "AGUILAR",  "VEGA",       "GLOVER",     "MANNING",    "COHEN",       "HARMON",
    "RODGERS",   "ROBBINS",    "NEWTON",   "TODD",       "BLAIR",      "HIGGINS",    "INGRAM",      "REESE",
    "CANNON",    "STRICKLAND", "TOWNSEND", "POTTER",     "GOODWIN",    "WALTON",     "ROWE",        "HAMPTON",
    "ORTEGA",    "PATTON",     "SWANSON",  "JOSEPH",     "FRANCIS",    "GOODMAN",    "MALDONADO",   "YATES",
    "BECKER",    "ERICKSON",   "HODGES",   "RIOS",       "CONNER",     "ADKINS",     "WEBSTER",     "NORMAN",
    "MALONE",    "HAMMOND",    "FLOWERS",  "COBB",       "MOODY",      "QUINN",      "BLAKE",       "MAXWELL",
    "POPE",      "FLOYD",      "OSBORNE",  "PAUL",       "MCCARTHY",   "GUERRERO",   "LINDSEY",     "ESTRADA",
    "SANDOVAL",  "GIBBS",      "TYLER",    "GROSS",      "FITZGERALD", "STOKES",     "DOYLE",       "SHERMAN",
    "SAUNDERS",  "WISE",       "COLON",    "GILL",       "ALVARADO",   "GREER",      "PADILLA",     "SIMON",
    "WATERS",    "NUNEZ",      "BALLARD",  "SCHWARTZ",   "MCBRIDE",    "HOUSTON",    "CHRISTENSEN", "KLEIN",
    "PRATT",     "BRIGGS",     "PARSONS",  "MCLAUGHLIN", "ZIMMERMAN",  "FRENCH",     "BUCHANAN",    "MORAN",
    "COPELAND",  "ROY",        "PITTMAN",  "BRADY",      "MCCORMICK",  "HOLLOWAY",   "BROCK",       "POOLE",
    "FRANK",     "LOGAN",      "OWEN",     "BASS",       "MARSH",      "DRAKE",      "WONG",        "JEFFERSON",
    "PARK",      "MORTON",     "ABBOTT",   "SPARKS",     "PATRICK",    "NORTON",     "HUFF",        "CLAYTON",
    "MASSEY",    "LLOYD",      "FIGUEROA", "CARSON",     "BOWERS",     "ROBERSON",   "BARTON",      "TRAN",
    "LAMB",      "HARRINGTON", "CASEY",    "BOONE",      "CORTEZ",     "CLARKE",     "MATHIS",      "SINGLETON",
    "WILKINS",   "CAIN",       "BRYAN",    "UNDERWOOD",  "HOGAN",      "MCKENZIE",   "COLLIER",     "LUNA",
    "PHELPS",    "MCGUIRE",    "ALLISON",  "BRIDGES",    "WILKERSON",  "NASH",       "SUMMERS",     "ATKINS",
    "WILCOX",    "PITTS",      "CONLEY",   "MARQUEZ",    "BURNETT",    "RICHARD",    "COCHRAN",     "CHASE",
    "DAVENPORT", "HOOD",       "GATES",    "CLAY",       "AYALA",      "SAWYER",     "ROMAN",       "VAZQUEZ",
    "DICKERSON", "HODGE",      "ACOSTA",   "FLYNN",      "ESPINOZA",   "NICHOLSON",  "MONROE",      "WOLF",
    "MORROW",    "KIRK",       "RANDALL",  "ANTHONY",
};

// MangleName indexes this list with numbers from 0 to 499, so its length is part of the code. A
// 501st name doesn't compile, but a missing one does: the array is then filled up with null
// pointers, which listOf turns into empty names. Changing the order changes which names a given
// seed produces.
const std::array<const char *, 500> kMaleNames = {
    "JAMES",    "JOHN",        "ROBERT",   "MICHAEL",   "WILLIAM",    "DAVID",     "RICHARD",   "CHARLES", "JOSEPH",
    "THOMAS",   "CHRISTOPHER", "DANIEL",   "PAUL",      "MARK",       "DONALD",    "GEORGE",    "KENNETH", "STEVEN",
    "EDWARD",   "BRIAN",       "RONALD",   "ANTHONY",   "KEVIN",      "JASON",     "MATTHEW",   "GARY",    "TIMOTHY",
    "JOSE",     "LARRY",       "JEFFREY",  "FRANK",     "SCOTT",      "ERIC",      "STEPHEN",   "ANDREW",  "RAYMOND",
    "GREGORY",  "JOSHUA",      "JERRY",    "DENNIS",    "WALTER",     "PATRICK",   "PETER",     "HAROLD",  "DOUGLAS",
    "HENRY",    "CARL",        "ARTHUR",   "RYAN",      "ROGER",      "JOE",       "JUAN",      "JACK",    "ALBERT",
    "JONATHAN", "JUSTIN",      "TERRY",    "GERALD",    "KEITH",      "SAMUEL",    "WILLIE",    "RALPH",   "LAWRENCE",
    "NICHOLAS", "ROY",         "BENJAMIN", "BRUCE",     "BRANDON",    "ADAM",      "HARRY",     "FRED",    "WAYNE",
    "BILLY",    "STEVE",       "LOUIS",    "JEREMY",    "AARON",      "RANDY",     "HOWARD",    "EUGENE",  "CARLOS",
    "RUSSELL",  "BOBBY",       "VICTOR",   "MARTIN",    "ERNEST",     "PHILLIP",   "TODD",      "JESSE",   "CRAIG",
    "ALAN",     "SHAWN",       "CLARENCE", "SEAN",      "PHILIP",     "CHRIS",     "JOHNNY",    "EARL",    "JIMMY",
    "ANTONIO",  "DANNY",       "BRYAN",    "TONY",      "LUIS",       "MIKE",      "STANLEY",   "LEONARD", "NATHAN",
    "DALE",     "MANUEL",      "RODNEY",   "CURTIS",    "NORMAN",     "ALLEN",     "MARVIN",    "VINCENT", "GLENN",
    "TRAVIS",   "JEFF",        "CHAD",     "JACOB",     "LEE",        "MELVIN",    "ALFRED",    "KYLE",    "FRANCIS",
    "BRADLEY",  "JESUS",       "HERBERT",  "FREDERICK", "RAY",        "JOEL",      "EDWIN",     "DON",     "EDDIE",
    "RICKY",    "TROY",        "RANDALL",  "BARRY",     "ALEXANDER",  "BERNARD",   "MARIO",     "LEROY",   "FRANCISCO",
    "MARCUS",   "THEODORE",    "CLIFFORD", "MIGUEL",    "OSCAR",      "JAY",       "JIM",       "TOM",     "CALVIN",
    "ALEX",     "JON",         "RONNIE",   "BILL",      "LLOYD",      "TOMMY",     "LEON",      "DEREK",   "WARREN",
    "DARRELL",  "JEROME",      "FLOYD",    "LEO",       "ALVIN",      "TIM",       "WESLEY",    "GORDON",  "DEAN",
    "GREG",     "JORGE",       "DUSTIN",   "PEDRO",     "DERRICK",    "DAN",       "LEWIS",     "ZACHARY", "COREY",
    "HERMAN",   "MAURICE",     "VERNON",   "ROBERTO",   "CLYDE",      "GLEN",      "HECTOR",    "SHANE",   "RICARDO",
    "SAM",      "RICK",        "LESTER",   "BRENT",     "RAMON",      "CHARLIE",   "TYLER",     "GILBERT", "GENE",
    "MARC",     "REGINALD",    "RUBEN",    "BRETT",     "ANGEL",      "NATHANIEL", "RAFAEL",    "LESLIE",  "EDGAR",
    "MILTON",   "RAUL",        "BEN",      "CHESTER",   "CECIL",      "DUANE",     "FRANKLIN",  "ANDRE",   "ELMER",
    "BRAD",     "GABRIEL",     "RON",      "MITCHELL",  "ROLAND",     "ARNOLD",    "HARVEY",    "JARED",   "ADRIAN",
    "KARL",     "CORY",        "CLAUDE",   "ERIK",      "DARRYL",     "JAMIE",     "NEIL",      "JESSIE",  "CHRISTIAN",
    "JAVIER",   "FERNANDO",    "CLINTON",  "TED",       "MATHEW",     "TYRONE",    "DARREN",    "LONNIE",  "LANCE",
    "CODY",     "JULIO",       "KELLY",    "KURT",      "ALLAN",      "NELSON",    "GUY",       "CLAYTON", "HUGH",
    "MAX",      "DWAYNE",      "DWIGHT",   "ARMANDO",   "FELIX",      "JIMMIE",    "EVERETT",   "JORDAN",  "IAN",
    "WALLACE",  "KEN",         "BOB",      "JAIME",     "CASEY",      "ALFREDO",   "ALBERTO",   "DAVE",    "IVAN",
    "JOHNNIE",  "SIDNEY",      "BYRON",    "JULIAN",    "ISAAC",      "MORRIS",    "CLIFTON",   "WILLARD", "DARYL",
    "ROSS",     "VIRGIL",      "ANDY",     "MARSHALL",  "SALVADOR",   "PERRY",     "KIRK",      "SERGIO",  "MARION",
    "TRACY",    "SETH",        "KENT",     "TERRANCE",  "RENE",       "EDUARDO",   "TERRENCE",  "ENRIQUE", "FREDDIE",
    "WADE",     "AUSTIN",      "STUART",   "FREDRICK",  "ARTURO",     "ALEJANDRO", "JACKIE",    "JOEY",    "NICK",
    "LUTHER",   "WENDELL",     "JEREMIAH", "EVAN",      "JULIUS",     "DANA",      "DONNIE",    "OTIS",    "SHANNON",
    "TREVOR",   "OLIVER",      "LUKE",     "HOMER",     "GERARD",     "DOUG",      "KENNY",     "HUBERT",  "ANGELO",
    "SHAUN",    "LYLE",        "MATT",     "LYNN",      "ALFONSO",    "ORLANDO",   "REX",       "CARLTON", "ERNESTO",
    "CAMERON",  "NEAL",        "PABLO",    "LORENZO",   "OMAR",       "WILBUR",    "BLAKE",     "GRANT",   "HORACE",
    "RODERICK", "KERRY",       "ABRAHAM",  "WILLIS",    "RICKEY",     "JEAN",      "IRA",       "ANDRES",  "CESAR",
    "MALCOLM",  "RUDOLPH",     "DAMON",    "KELVIN",    "RUDY",       "PRESTON",   "ALTON",     "ARCHIE",  "MARCO",
    "PETE",     "RANDOLPH",    "GARRY",    "GEOFFREY",  "JONATHON",   "FELIPE",    "BENNIE",    "GERARDO", "ED",
    "DOMINIC",  "ROBIN",       "LOREN",    "DELBERT",   "COLIN",      "GUILLERMO", "EARNEST",   "LUCAS",   "BENNY",
    "NOEL",     "SPENCER",     "RODOLFO",  "MYRON",     "EDMUND",     "GARRETT",   "SALVATORE", "CEDRIC",  "LOWELL",
    "GREGG",    "SHERMAN",     "WILSON",   "DEVIN",     "SYLVESTER",  "KIM",       "ROOSEVELT", "ISRAEL",  "JERMAINE",
    "FORREST",  "WILBERT",     "LELAND",   "SIMON",     "GUADALUPE",  "CLARK",     "IRVING",    "CARROLL", "BRYANT",
    "OWEN",     "RUFUS",       "WOODROW",  "SAMMY",     "KRISTOPHER", "MACK",      "LEVI",      "MARCOS",  "GUSTAVO",
    "JAKE",     "LIONEL",      "MARTY",    "TAYLOR",    "ELLIS",      "DALLAS",    "GILBERTO",  "CLINT",   "NICOLAS",
    "LAURENCE", "ISMAEL",      "ORVILLE",  "DREW",      "JODY",       "ERVIN",     "DEWEY",     "AL",      "WILFRED",
    "JOSH",     "HUGO",        "IGNACIO",  "CALEB",     "TOMAS",      "SHELDON",   "ERICK",     "FRANKIE", "STEWART",
    "DOYLE",    "DARREL",      "ROGELIO",  "TERENCE",   "SANTIAGO",   "ALONZO",    "ELIAS",     "BERT",    "ELBERT",
    "RAMIRO",   "CONRAD",      "PAT",      "NOAH",      "GRADY",      "PHIL",      "CORNELIUS", "LAMAR",   "ROLANDO",
    "CLAY",     "PERCY",       "DEXTER",   "BRADFORD",  "MERLE",      "DARIN",     "AMOS",      "TERRELL", "MOSES",
    "IRVIN",    "SAUL",        "ROMAN",    "DARNELL",   "RANDAL",     "TOMMIE",    "TIMMY",     "DARRIN",  "WINSTON",
    "BRENDAN",  "TOBY",        "VAN",      "ABEL",      "DOMINICK",   "BOYD",      "COURTNEY",  "JAN",     "EMILIO",
    "ELIJAH",   "CARY",        "DOMINGO",  "SANTOS",    "AUBREY",     "EMMETT",    "MARLON",    "EMANUEL", "JERALD",
    "EDMOND",   "EMIL",        "DEWAYNE",  "WILL",      "OTTO",
};

// Must hold 500 names for the same reason as the men's list: MangleName uses the same index range
// for both.
const std::array<const char *, 500> kFemaleNames = {
    "MARY",      "PATRICIA",   "LINDA",     "BARBARA",  "ELIZABETH",  "JENNIFER",   "MARIA",      "SUSAN",
    "MARGARET",  "DOROTHY",    "LISA",      "NANCY",    "KAREN",      "BETTY",      "HELEN",      "SANDRA",
    "DONNA",     "CAROL",      "RUTH",      "SHARON",   "MICHELLE",   "LAURA",      "SARAH",      "KIMBERLY",
    "DEBORAH",   "JESSICA",    "SHIRLEY",   "CYNTHIA",  "ANGELA",     "MELISSA",    "BRENDA",     "AMY",
    "ANNA",      "REBECCA",    "VIRGINIA",  "KATHLEEN", "PAMELA",     "MARTHA",     "DEBRA",      "AMANDA",
    "STEPHANIE", "CAROLYN",    "CHRISTINE", "MARIE",    "JANET",      "CATHERINE",  "FRANCES",    "ANN",
    "JOYCE",     "DIANE",      "ALICE",     "JULIE",    "HEATHER",    "TERESA",     "DORIS",      "GLORIA",
    "EVELYN",    "JEAN",       "CHERYL",    "MILDRED",  "KATHERINE",  "JOAN",       "ASHLEY",     "JUDITH",
    "ROSE",      "JANICE",     "KELLY",     "NICOLE",   "JUDY",       "CHRISTINA",  "KATHY",      "THERESA",
    "BEVERLY",   "DENISE",     "TAMMY",     "IRENE",    "JANE",       "LORI",       "RACHEL",     "MARILYN",
    "ANDREA",    "KATHRYN",    "LOUISE",    "SARA",     "ANNE",       "JACQUELINE", "WANDA",      "BONNIE",
    "JULIA",     "RUBY",       "LOIS",      "TINA",     "PHYLLIS",    "NORMA",      "PAULA",      "DIANA",
    "ANNIE",     "LILLIAN",    "EMILY",     "ROBIN",    "PEGGY",      "CRYSTAL",    "GLADYS",     "RITA",
    "DAWN",      "CONNIE",     "FLORENCE",  "TRACY",    "EDNA",       "TIFFANY",    "CARMEN",     "ROSA",
    "CINDY",     "GRACE",      "WENDY",     "VICTORIA", "EDITH",      "SHERRY",     "SYLVIA",     "JOSEPHINE",
    "THELMA",    "SHANNON",    "SHEILA",    "ETHEL",    "ELLEN",      "ELAINE",     "MARJORIE",   "CARRIE",
    "CHARLOTTE", "MONICA",     "ESTHER",    "PAULINE",  "EMMA",       "JUANITA",    "ANITA",      "RHONDA",
    "HAZEL",     "AMBER",      "EVA",       "DEBBIE",   "APRIL",      "LESLIE",     "CLARA",      "LUCILLE",
    "JAMIE",     "JOANNE",     "ELEANOR",   "VALERIE",  "DANIELLE",   "MEGAN",      "ALICIA",     "SUZANNE",
    "MICHELE",   "GAIL",       "BERTHA",    "DARLENE",  "VERONICA",   "JILL",       "ERIN",       "GERALDINE",
    "LAUREN",    "CATHY",      "JOANN",     "LORRAINE", "LYNN",       "SALLY",      "REGINA",     "ERICA",
    "BEATRICE",  "DOLORES",    "BERNICE",   "AUDREY",   "YVONNE",     "ANNETTE",    "JUNE",       "SAMANTHA",
    "MARION",    "DANA",       "STACY",     "ANA",      "RENEE",      "IDA",        "VIVIAN",     "ROBERTA",
    "HOLLY",     "BRITTANY",   "MELANIE",   "LORETTA",  "YOLANDA",    "JEANETTE",   "LAURIE",     "KATIE",
    "KRISTEN",   "VANESSA",    "ALMA",      "SUE",      "ELSIE",      "BETH",       "JEANNE",     "VICKI",
    "CARLA",     "TARA",       "ROSEMARY",  "EILEEN",   "TERRI",      "GERTRUDE",   "LUCY",       "TONYA",
    "ELLA",      "STACEY",     "WILMA",     "GINA",     "KRISTIN",    "JESSIE",     "NATALIE",    "AGNES",
    "VERA",      "CHARLENE",   "BESSIE",    "DELORES",  "MELINDA",    "PEARL",      "ARLENE",     "MAUREEN",
    "COLLEEN",   "ALLISON",    "TAMARA",    "JOY",      "GEORGIA",    "CONSTANCE",  "LILLIE",     "CLAUDIA",
    "JACKIE",    "MARCIA",     "TANYA",     "NELLIE",   "MINNIE",     "MARLENE",    "HEIDI",      "GLENDA",
    "LYDIA",     "VIOLA",      "COURTNEY",  "MARIAN",   "STELLA",     "CAROLINE",   "DORA",       "JO",
    "VICKIE",    "MATTIE",     "MAXINE",    "IRMA",     "MABEL",      "MARSHA",     "MYRTLE",     "LENA",
    "CHRISTY",   "DEANNA",     "PATSY",     "HILDA",    "GWENDOLYN",  "JENNIE",     "NORA",       "MARGIE",
    "NINA",      "CASSANDRA",  "LEAH",      "PENNY",    "KAY",        "PRISCILLA",  "NAOMI",      "CAROLE",
    "BRANDY",    "OLGA",       "BILLIE",    "DIANNE",   "TRACEY",     "LEONA",      "JENNY",      "FELICIA",
    "SONIA",     "MIRIAM",     "VELMA",     "BECKY",    "BOBBIE",     "VIOLET",     "KRISTINA",   "TONI",
    "MISTY",     "MAE",        "SHELLY",    "DAISY",    "RAMONA",     "SHERRI",     "ERIKA",      "KATRINA",
    "CLAIRE",    "LINDSEY",    "LINDSAY",   "GENEVA",   "GUADALUPE",  "BELINDA",    "MARGARITA",  "SHERYL",
    "CORA",      "FAYE",       "ADA",       "NATASHA",  "SABRINA",    "ISABEL",     "MARGUERITE", "HATTIE",
    "HARRIET",   "MOLLY",      "CECILIA",   "KRISTI",   "BRANDI",     "BLANCHE",    "SANDY",      "ROSIE",
    "JOANNA",    "IRIS",       "EUNICE",    "ANGIE",    "INEZ",       "LYNDA",      "MADELINE",   "AMELIA",
    "ALBERTA",   "GENEVIEVE",  "MONIQUE",   "JODI",     "JANIE",      "MAGGIE",     "KAYLA",      "SONYA",
    "JAN",       "KRISTINE",   "CANDACE",   "FANNIE",   "MARYANN",    "OPAL",       "ALISON",     "YVETTE",
    "MELODY",    "LUZ",        "SUSIE",     "OLIVIA",   "FLORA",      "SHELLEY",    "KRISTY",     "MAMIE",
    "LULA",      "LOLA",       "VERNA",     "BEULAH",   "ANTOINETTE", "CANDICE",    "JUANA",      "JEANNETTE",
    "PAM",       "KELLI",      "HANNAH",    "WHITNEY",  "BRIDGET",    "KARLA",      "CELIA",      "LATOYA",
    "PATTY",     "SHELIA",     "GAYLE",     "DELLA",    "VICKY",      "LYNNE",      "SHERI",      "MARIANNE",
    "KARA",      "JACQUELYN",  "ERMA",      "BLANCA",   "MYRA",       "LETICIA",    "PAT",        "KRISTA",
    "ROXANNE",   "ANGELICA",   "ROBYN",     "ADRIENNE", "ROSALIE",    "ALEXANDRA",  "BROOKE",     "BETHANY",
    "SADIE",     "BERNADETTE", "TRACI",     "JODY",     "KENDRA",     "JASMINE",    "NICHOLE",    "RACHAEL",
    "CHELSEA",   "MABLE",      "ERNESTINE", "MURIEL",   "MARCELLA",   "ELENA",      "KRYSTAL",    "ANGELINA",
    "NADINE",    "KARI",       "ESTELLE",   "DIANNA",   "PAULETTE",   "LORA",       "MONA",       "DOREEN",
    "ROSEMARIE", "DESIREE",    "ANTONIA",   "HOPE",     "GINGER",     "JANIS",      "BETSY",      "CHRISTIE",
    "FREDA",     "MERCEDES",   "MEREDITH",  "LYNETTE",  "TERI",       "CRISTINA",   "EULA",       "LEIGH",
    "MEGHAN",    "SOPHIA",     "ELOISE",    "ROCHELLE", "GRETCHEN",   "CECELIA",    "RAQUEL",     "HENRIETTA",
    "ALYSSA",    "JANA",       "KELLEY",    "GWEN",     "KERRY",      "JENNA",      "TRICIA",     "LAVERNE",
    "OLIVE",     "ALEXIS",     "TASHA",     "SILVIA",   "ELVIRA",     "CASEY",      "DELIA",      "SOPHIE",
    "KATE",      "PATTI",      "LORENA",    "KELLIE",   "SONJA",      "LILA",       "LANA",       "DARLA",
    "MAY",       "MINDY",      "ESSIE",     "MANDY",    "LORENE",     "ELSA",       "JOSEFINA",   "JEANNIE",
    "MIRANDA",   "DIXIE",      "LUCIA",     "MARTA",    "FAITH",      "LELA",       "JOHANNA",    "SHARI",
    "CAMILLE",   "TAMI",       "SHAWNA",    "ELISA",    "EBONY",      "MELBA",      "ORA",        "NETTIE",
    "TABITHA",   "OLLIE",      "WINIFRED",  "KRISTIE",  "MARINA",     "ALISHA",     "AIMEE",      "RENA",
    "MYRNA",     "MARLA",      "TAMMIE",    "LATASHA",
};

// Takes any container of C strings, so the three arrays share it. The words are plain ASCII, which
// fromLatin1 converts exactly; a name with letters outside Latin-1 would need another conversion.
QStringList listOf(const auto &words) {
  QStringList out;
  out.reserve(int(words.size()));
  for (const char *w : words)
    out << QString::fromLatin1(w);
  return out;
}

// Only the first letter stays large, so "MCDONALD" becomes "Mcdonald" and "OBRIEN" becomes
// "Obrien". An empty word stays empty.
QString capitalised(const QString &word) { return word.left(1).toUpper() + word.mid(1).toLower(); }

// Turns a refused post into an exception. Thrown inside the mangling loops, it leaves the function
// before commit(), so rows already changed are given up together with the failed one. Ignoring the
// false result would count a row that was never saved.
void postOrThrow(db::Dataset &t, const QString &table) {
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row was not saved"), table);
}

// The street of list position d: street d, a blank and suffix d mod 8.
QString street(int d) { return MangleStreets().at(d) + u' ' + MangleStreetSuffixes().at(d % 8); }

}  // namespace DataMangler

// The generator is held by a shared pointer so that copies of the returned function go on drawing
// from one sequence instead of each repeating it. The same seed gives the same data only while the
// draws are made in the same order, so adding or moving a draw changes everything after it.
TMangleRandom MangleRandomFromSeed(quint32 seed) {
  auto generator = std::make_shared<QRandomGenerator>(seed);
  // The result lies between 0 and n - 1. The test keeps zero and negative limits away from
  // bounded(), which needs a positive one.
  return [generator](int n) { return n <= 0 ? 0 : int(generator->bounded(n)); };
}

// The list is converted on the first call and kept for the life of the program, so returning a
// reference is sound and the call is cheap enough to make for each row.
const QStringList &MangleSurnames() {
  static const QStringList words = DataMangler::listOf(DataMangler::kSurnames);
  return words;
}

const QStringList &MangleMaleNames() {
  static const QStringList words = DataMangler::listOf(DataMangler::kMaleNames);
  return words;
}

const QStringList &MangleFemaleNames() {
  static const QStringList words = DataMangler::listOf(DataMangler::kFemaleNames);
  return words;
}

// The position in this list is the d drawn by both mangling functions with random(26). The number
// of streets and that limit must change together: a shorter list would be read past its end, and
// names added to a longer one would never be drawn.
const QStringList &MangleStreets() {
  static const QStringList words{QStringLiteral("Oak"),        QStringLiteral("Elm"),      QStringLiteral("Pine"),
                                 QStringLiteral("Birch"),      QStringLiteral("Maple"),    QStringLiteral("Spruce"),
                                 QStringLiteral("Cherry"),     QStringLiteral("Apple"),    QStringLiteral("Pear"),
                                 QStringLiteral("Cedar"),      QStringLiteral("Ash"),      QStringLiteral("Sycamore"),
                                 QStringLiteral("Mulberry"),   QStringLiteral("Alder"),    QStringLiteral("Acacia"),
                                 QStringLiteral("Hackberry"),  QStringLiteral("Cypress"),  QStringLiteral("Walnut"),
                                 QStringLiteral("Chestnut"),   QStringLiteral("Magnolia"), QStringLiteral("Palm"),
                                 QStringLiteral("Cottonwood"), QStringLiteral("Linden"),   QStringLiteral("Willow"),
                                 QStringLiteral("Crabapple"),  QStringLiteral("Plum")};
  return words;
}

// DataMangler::street picks from these by d % 8, so there must be at least eight. Streets further
// down the list start again from the top: position 8 is "Pear Street", as position 0 is "Oak
// Street".
const QStringList &MangleStreetSuffixes() {
  static const QStringList words{QStringLiteral("Street"), QStringLiteral("Road"),     QStringLiteral("Place"),
                                 QStringLiteral("Avenue"), QStringLiteral("Crescent"), QStringLiteral("Drive"),
                                 QStringLiteral("Lane"),   QStringLiteral("Terrace")};
  return words;
}

// Picked by d % 4 from the same d as the street. As 4 divides 8, the suffix settles the suburb:
// each Street and each Crescent lies in Uptown, each Road and each Drive in Downtown.
const QStringList &MangleSuburbs() {
  static const QStringList words{QStringLiteral("Uptown"), QStringLiteral("Downtown"), QStringLiteral("Newtown"),
                                 QStringLiteral("Oldtown")};
  return words;
}

// Makes the surname, greeting and title of one contact. s decides two things at once: s % 3
// chooses a woman, a man or a couple, and s / 2 is the position of a single person's first name.
// It must lie between 0 and 999, which keeps s / 2 within the 500 names. For s = 7 the remainder
// is 1 and the position 3, giving "Michael" and "Mr M".
TMangledName MangleName(int s, const TMangleRandom &random) {
  using DataMangler::capitalised;
  TMangledName n;
  // The surname is drawn before the kind is looked at, so each call uses at least one draw. A
  // single person needs no more, while a couple takes two further ones.
  n.Surname = capitalised(MangleSurnames().at(random(500)));
  switch (s % 3) {
  case 0: {
    // s is a multiple of 3 here, so s / 2 runs through 0, 1, 3, 4, 6, 7 and so on. The positions
    // between, 2, 5, 8, are reached only through couples. For s = 6 it is position 3, "Barbara"
    // with the title "Ms B".
    const QString her = MangleFemaleNames().at(s / 2);
    n.Greeting = capitalised(her);
    n.Title = QStringLiteral("Ms ") + her.left(1);
    break;
  }
  case 1: {
    // With a remainder of 1 the positions are 0, 2, 3, 5, 6, 8 and so on, so here it is 1, 4, 7
    // that appear in couples only.
    const QString him = MangleMaleNames().at(s / 2);
    n.Greeting = capitalised(him);
    n.Title = QStringLiteral("Mr ") + him.left(1);
    break;
  }
  // A couple's two first names are drawn separately and don't depend on s. The man is drawn first;
  // swapping the two lines would change the names a seed gives.
  default: {
    const QString him = MangleMaleNames().at(random(500));
    const QString her = MangleFemaleNames().at(random(500));
    // MangleContacts looks for exactly this " & " when it makes an e-mail address of the greeting,
    // so the two texts must stay alike.
    n.Greeting = capitalised(him) + QStringLiteral(" & ") + capitalised(her);
    n.Title = QStringLiteral("Mr ") + him.left(1) + QStringLiteral(" & Mrs ") + her.left(1);
    break;
  }
  }
  return n;
}

// Makes a new number from the phone's type alone; the old number is never looked at. A blank type
// gives an empty number and uses no draw, any other type uses seven.
QString MangledPhone(const QString &type, const TMangleRandom &random) {
  if (type.trimmed().isEmpty())
    return QString();
  // The first digit is 1 to 9 and the six after it 0 to 9, so the number has seven digits and
  // never begins with 0.
  QString digits = QString::number(1 + random(9));
  for (int i = 0; i < 6; ++i)
    digits += QString::number(random(10));
  // Splits the seven digits as three and four: "5012345" becomes "501 2345".
  const QString number = digits.left(3) + u' ' + digits.mid(3);
  // Only type M, in either case and with blanks around it ignored, gets the mobile prefix: "025
  // 501 2345". Every other type gets the plain number.
  return type.trimmed().compare(QLatin1String("M"), Qt::CaseInsensitive) == 0 ? QStringLiteral("025 ") + number
                                                                              : number;
}

// Overwrites the personal details of every contact in one transaction, so the table ends up either
// wholly mangled or as it was. Columns not set in the loop keep their values unless the hook
// before the post changes them, so a new column holding personal data needs its own line here. An
// empty table commits with a count of 0.
TMangleResult MangleContacts(const TMangleRandom &random, ProgressSink &progress) {
  TMangleResult r;
  // Declared before the table, so it is destroyed after it: on an early return or an exception the
  // table goes first and the uncommitted transaction then ends.
  db::Transaction tx(QStringLiteral("KIVO"));
  db::Table t(QStringLiteral("CONTACT"));
  // Runs inside each post() below, after the new values are in the row. The permission object may
  // be null, when nobody is logged in for instance, and the code passed on is then empty.
  t.beforePost = [](db::Dataset &ds) {
    BeforePostContact(ds, UserPermission() ? UserPermission()->SperCode : QString());
  };
  t.open();
  // Counted once, before the loop, as the fixed whole that the progress is measured against.
  const int total = t.recordCount();
  for (t.first(); !t.eof(); t.next()) {
    // random(1000) is drawn before MangleName makes its own draws, and its range of 0 to 999 is
    // the one MangleName needs for s.
    const TMangledName name = MangleName(random(1000), random);
    t.edit();
    t.field("Surname").setAsString(name.Surname);
    t.field("Greeting").setAsString(name.Greeting);
    t.field("Tit_Init").setAsString(name.Title);
    // About half of the contacts get an address and the others lose theirs, so the demo data shows
    // both cases. The address comes from the new greeting: "James & Mary" becomes "JamesAndMary"
    // before the @, as blanks and "&" would not do there. The greeting is copied first because
    // replace() changes the string it is called on.
    if (random(2) == 0)
      t.field("EMail").setAsString(QString(name.Greeting).replace(QLatin1String(" & "), QLatin1String("And")) + u'@' +
                                   kMangleDemoDomain);
    else
      t.field("EMail").clear();
    // Gives 0 to 99, so a house number 0 can occur.
    t.field("StNo").setAsString(QString::number(random(100)));
    // One draw settles street, suffix and suburb together, so a street name is found in the same
    // suburb wherever it appears. For d = 9 it is "Cedar Road" (9 % 8 = 1) in "Downtown" (9 % 4 =
    // 1). Separate draws would scatter one street over several suburbs.
    const int d = random(26);
    t.field("Street").setAsString(DataMangler::street(d));
    t.field("Add2").setAsString(MangleSuburbs().at(d % 4));
    t.field("Add3").clear();
    // The type columns Ph1Type to Ph3Type are read and left alone. A phone with a type gets a
    // number even if it had none before, and one without a type is emptied, so no old number is
    // left behind.
    for (const char *phone : {"Ph1", "Ph2", "Ph3"})
      t.field(QLatin1String(phone))
          .setAsString(MangledPhone(t.field(QLatin1String(phone) + QLatin1String("Type")).asString(), random));
    // "F" stands in for a type column: any text that is neither blank nor M gives a plain number.
    // Every contact therefore gets a fax number.
    t.field("Fax").setAsString(MangledPhone(QStringLiteral("F"), random));
    // Emptied, not rebuilt from the new name, so that no earlier wording is left beside the new
    // greeting.
    t.field("FormalGreeting").clear();
    DataMangler::postOrThrow(t, QStringLiteral("CONTACT"));
    // Counted after the post, so the progress shows rows that were accepted. With 200 contacts the
    // last report is 200 of 200.
    ++r.Changed;
    progress.report(r.Changed, total);
    // Asked once per row, after its post, so a cancel takes effect at the end of the current row.
    // Even on the last row it still discards the whole run, because commit() comes after the loop.
    if (progress.cancelled()) {
      r.Cancelled = true;
      // None of the posted rows is kept, so the count goes back to 0; a caller must not report the
      // rows done up to the cancel.
      r.Changed = 0;
      return r;  // the transaction rolls back
    }
  }
  // Reached only when each row was posted and nobody cancelled. Moving it into the loop would
  // leave a half-mangled table after a cancel or an error.
  tx.commit();
  return r;
}

// Works like MangleContacts but in a transaction of its own: cancelling here does not bring back
// contacts that an earlier call has already committed. Only the street, house number and suburb
// are set, and each property makes its own draws, so its address has no connection with any
// contact's.
TMangleResult MangleProperties(const TMangleRandom &random, ProgressSink &progress) {
  TMangleResult r;
  db::Transaction tx(QStringLiteral("KIVO"));
  db::Table t(QStringLiteral("PROPERTY"));
  t.beforePost = [](db::Dataset &ds) { BeforePostProperty(ds, nullptr, nullptr); };
  t.open();
  const int total = t.recordCount();
  for (t.first(); !t.eof(); t.next()) {
    // The same d serves street and suburb, as for contacts, which keeps the two tables consistent:
    // d = 14 is "Acacia Lane" in "Newtown" in both.
    const int d = random(26);
    t.edit();
    t.field("Street").setAsString(DataMangler::street(d));
    // Gives 0 to 98. The draw comes after the one for d, and that order is part of what a seed
    // reproduces.
    t.field("St_No").setAsString(QString::number(random(99)));
    t.field("Suburb").setAsString(MangleSuburbs().at(d % 4));
    // A refused row throws out of the function before commit(), so no property keeps a changed
    // address.
    DataMangler::postOrThrow(t, QStringLiteral("PROPERTY"));
    ++r.Changed;
    progress.report(r.Changed, total);
    if (progress.cancelled()) {
      // The flag lets the caller tell a cancelled run from an empty table, since both return a
      // count of 0.
      r.Cancelled = true;
      r.Changed = 0;
      return r;
    }
  }
  // The changes become permanent here, all at once, after the last property has been posted.
  tx.commit();
  return r;
}

}  // namespace kivo
