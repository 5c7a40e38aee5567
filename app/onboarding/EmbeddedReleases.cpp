// The release notes this build carries, newest first, in the five interface languages. Kept as
// JSON so the list reads as data and goes through the same decoding as any other release list.

#include "app/onboarding/WhatsNewData.h"

namespace lumbra {

// Returns a pointer to a string literal, which lives as long as the process: callers neither free
// nor change it, and repeated calls do no work beyond handing out the address. Nothing is parsed
// here, so a slip in the JSON still compiles and can only surface when the text is decoded. Adding
// a release here does not by itself bring the notes up after an update, because the launch check
// compares the running version and build with the stored ones, not with these entries. Once the
// notes are shown, every release listed here appears, older ones included.
const char* embeddedWhatsNewJSON() {
    // The raw literal ends only at a closing parenthesis followed by json and a quote, so the
    // quotes and parentheses in the texts need no C++ escaping. Backslashes reach the decoder
    // unchanged: the English text about "System" writes each inner quote with a backslash, which
    // JSON needs to keep the string open, while the German and Russian texts use typographic
    // quotes and need none. Item titles and descriptions are objects keyed by en, de, ru, es and
    // uk, but release and section titles are single strings. Builds are quoted strings, and media
    // appears only on some items. JSON allows no trailing comma or comment inside.
    return R"json({
  "appName": "Lumbra",
  "releases": [
    {
      "version": "1.1.2", "build": "53", "date": "2026-08-19", "title": "About 1.1.2 update",
      "sections": [
        {
          "title": "New",
          "items": [
            {
              "title": {
                "en": "Rename files and folders right in Lumbra",
                "de": "Dateien und Ordner direkt in Lumbra umbenennen",
                "ru": "Переименовывайте файлы и папки прямо в Lumbra",
                "es": "Cambia el nombre de archivos y carpetas directamente en Lumbra",
                "uk": "Перейменовуйте файли й теки просто в Lumbra"
              },
              "description": {
                "en": "Press **Enter** (or **F2**) on a selected tile and the name opens for editing in place. It comes up selected without its extension, so typing replaces the name and the extension stays put — **Esc** steps back, clicking away keeps what you typed. A renamed item rises to the top of the list, and the selection and the view follow it there.",
                "de": "Drücke **Enter** (oder **F2**) auf einer ausgewählten Kachel, und der Name lässt sich direkt bearbeiten. Er ist ohne Endung markiert: Was du tippst, ersetzt den Namen, die Endung bleibt stehen — **Esc** bricht ab, ein Klick daneben behält, was du getippt hast. Ein umbenanntes Objekt rückt an den Anfang der Liste, und Auswahl und Ansicht folgen ihm dorthin.",
                "ru": "Нажмите **Enter** (или **F2**) на выбранной плитке — и имя откроется для правки на месте. Оно выделено без расширения, так что ввод заменяет имя, а расширение остаётся — **Esc** отменяет, щелчок в стороне сохраняет введённое. Переименованный объект поднимается в начало списка, и выделение с видом следуют за ним.",
                "es": "Pulsa **Intro** (o **F2**) sobre un mosaico seleccionado y el nombre se abre para editarlo en su sitio. Aparece seleccionado sin su extensión, así que lo que escribes sustituye el nombre y la extensión se queda — **Esc** lo deshace y hacer clic fuera conserva lo escrito. El elemento renombrado sube al principio de la lista, y la selección y la vista lo siguen hasta allí.",
                "uk": "Натисніть **Enter** (або **F2**) на вибраній плитці — і назва відкриється для редагування на місці. Вона виділена без розширення, тож введене замінює назву, а розширення лишається — **Esc** скасовує, клацання поруч зберігає введене. Перейменований об'єкт піднімається на початок списку, а виділення й вигляд ідуть за ним."
              },
              "media": {"assetName": "WhatsNew112Rename", "kind": "video"}
            },
            {
              "title": {
                "en": "Opening a file now lives on Ctrl+↓",
                "de": "Öffnen liegt jetzt auf Strg+↓",
                "ru": "Открытие файла теперь на Ctrl+↓",
                "es": "Abrir un archivo ahora está en Ctrl+↓",
                "uk": "Відкриття файлу тепер на Ctrl+↓"
              },
              "description": {
                "en": "**Enter** used to be a second shortcut for opening; it now starts a rename, the way your file manager works. **Ctrl+↓** opens the selected file exactly as before, and **Space** still gives you the preview.",
                "de": "**Enter** war bisher ein zweites Kürzel zum Öffnen; jetzt startet es das Umbenennen, wie im Dateimanager. **Strg+↓** öffnet die ausgewählte Datei genau wie zuvor, und die **Leertaste** zeigt weiterhin die Vorschau.",
                "ru": "Раньше **Enter** был вторым сочетанием для открытия; теперь он начинает переименование, как в файловом менеджере. **Ctrl+↓** открывает выбранный файл как прежде, а **Пробел** по-прежнему показывает предпросмотр.",
                "es": "**Intro** era un segundo atajo para abrir; ahora empieza a cambiar el nombre, como en tu gestor de archivos. **Ctrl+↓** abre el archivo seleccionado igual que antes, y **Espacio** sigue mostrando la vista previa.",
                "uk": "Раніше **Enter** був другим скороченням для відкриття; тепер він починає перейменування, як у файловому менеджері. **Ctrl+↓** відкриває вибраний файл як і раніше, а **Пробіл** і далі показує попередній перегляд."
              }
            }
          ]
        },
        {
          "title": "Improvements",
          "items": [
            {
              "title": {
                "en": "The window is there the instant you press the shortcut",
                "de": "Das Fenster ist da, sobald du das Kürzel drückst",
                "ru": "Окно появляется в тот же миг, когда вы нажимаете сочетание",
                "es": "La ventana aparece en cuanto pulsas el atajo",
                "uk": "Вікно з'являється тієї ж миті, коли ви натискаєте скорочення"
              },
              "description": {
                "en": "Lumbra now does its heavy indexing work off to the side, so the panel opens immediately even while thousands of files are being catalogued in the background — including large cloud folders syncing.",
                "de": "Lumbra erledigt die aufwendige Indexierung jetzt nebenher, sodass sich das Panel sofort öffnet, auch während im Hintergrund Tausende Dateien erfasst werden — große Cloud-Ordner beim Synchronisieren eingeschlossen.",
                "ru": "Теперь Lumbra выполняет тяжёлую индексацию в стороне, поэтому панель открывается сразу, даже пока в фоне каталогизируются тысячи файлов — включая синхронизацию больших облачных папок.",
                "es": "Lumbra hace ahora el trabajo pesado de indexación aparte, así que el panel se abre al instante aunque se estén catalogando miles de archivos en segundo plano, incluidas grandes carpetas en la nube sincronizándose.",
                "uk": "Тепер Lumbra виконує важке індексування осторонь, тож панель відкривається одразу, навіть поки у фоні каталогізуються тисячі файлів — зокрема під час синхронізації великих хмарних тек."
              }
            },
            {
              "title": {
                "en": "The panel opens where you are",
                "de": "Das Panel öffnet sich dort, wo du bist",
                "ru": "Панель открывается там, где вы",
                "es": "El panel se abre donde estás",
                "uk": "Панель відкривається там, де ви"
              },
              "description": {
                "en": "It now appears on the desktop you are currently working on, including over a full-screen app.",
                "de": "Es erscheint jetzt auf dem Schreibtisch, auf dem du gerade arbeitest, auch über einer Vollbild-App.",
                "ru": "Теперь она появляется на том рабочем столе, где вы сейчас работаете, в том числе поверх полноэкранного приложения.",
                "es": "Ahora aparece en el escritorio en el que estás trabajando, incluso sobre una aplicación a pantalla completa.",
                "uk": "Тепер вона з'являється на тому робочому столі, де ви зараз працюєте, зокрема поверх повноекранного застосунку."
              }
            }
          ]
        }
      ]
    },
    {
      "version": "1.1.1", "build": "52", "date": "2026-08-06", "title": "About 1.1.1 update",
      "sections": [
        {
          "title": "New",
          "items": [
            {
              "title": {
                "en": "Lumbra now speaks German 🇩🇪",
                "de": "Lumbra spricht jetzt Deutsch 🇩🇪",
                "ru": "Lumbra теперь говорит по-немецки 🇩🇪",
                "es": "Lumbra ya habla alemán 🇩🇪",
                "uk": "Lumbra тепер розмовляє німецькою 🇩🇪"
              },
              "description": {
                "en": "The whole app is translated — every screen, menu, hint and dialog. Pick your language in **Settings ▸ General**; it changes right away, no restart.",
                "de": "Die ganze App ist übersetzt — jeder Bildschirm, jedes Menü, jeder Hinweis und Dialog. Wähle deine Sprache unter **Einstellungen ▸ Allgemein**; sie wechselt sofort, ohne Neustart.",
                "ru": "Переведено всё приложение — каждый экран, меню, подсказка и диалог. Выберите язык в **Настройки ▸ Основные**; он меняется сразу, без перезапуска.",
                "es": "Toda la aplicación está traducida: cada pantalla, menú, pista y diálogo. Elige tu idioma en **Ajustes ▸ General**; cambia al momento, sin reiniciar.",
                "uk": "Перекладено весь застосунок — кожен екран, меню, підказку й діалог. Виберіть мову в **Налаштування ▸ Загальні**; вона змінюється одразу, без перезапуску."
              },
              "media": {"assetName": "WhatsNew111Language", "kind": "image"}
            },
            {
              "title": {
                "en": "Switch language without restarting",
                "de": "Sprache wechseln ohne Neustart",
                "ru": "Смена языка без перезапуска",
                "es": "Cambia de idioma sin reiniciar",
                "uk": "Зміна мови без перезапуску"
              },
              "description": {
                "en": "\"System\" follows your computer, or you can pin Lumbra to one language regardless of what the rest of the system does. Windows and menus follow along the moment you choose.",
                "de": "„System“ folgt deinem Computer, oder du legst Lumbra auf eine Sprache fest, ganz gleich, was der Rest des Systems tut. Fenster und Menüs ziehen in dem Moment mit, in dem du wählst.",
                "ru": "«Системный» следует за вашим компьютером, а можно закрепить за Lumbra один язык, что бы ни делала остальная система. Окна и меню переключаются в момент выбора.",
                "es": "«Sistema» sigue a tu ordenador, o puedes fijar Lumbra en un idioma sin importar lo que haga el resto del sistema. Las ventanas y los menús cambian en el momento en que eliges.",
                "uk": "«Системна» слідує за вашим комп'ютером, або можна закріпити за Lumbra одну мову, хай що робить решта системи. Вікна й меню перемикаються в мить вибору."
              }
            }
          ]
        },
        {
          "title": "Improvements",
          "items": [
            {
              "title": {
                "en": "Easier to read, in either appearance",
                "de": "Besser lesbar, in beiden Darstellungen",
                "ru": "Легче читать в любом оформлении",
                "es": "Más fácil de leer, con cualquier apariencia",
                "uk": "Легше читати в будь-якому оформленні"
              },
              "description": {
                "en": "A visibility pass over the interface: highlighted words, coloured accents and small labels now hold their contrast on a bright background as well as a dark one, so nothing fades into the surface behind it.",
                "de": "Ein Durchgang für bessere Sichtbarkeit: Hervorgehobene Wörter, farbige Akzente und kleine Beschriftungen behalten ihren Kontrast auf hellem wie auf dunklem Hintergrund, sodass nichts in der Fläche dahinter verschwindet.",
                "ru": "Мы прошлись по интерфейсу ради читаемости: выделенные слова, цветные акценты и мелкие подписи теперь сохраняют контраст и на светлом, и на тёмном фоне, так что ничего не сливается с поверхностью.",
                "es": "Un repaso de visibilidad a la interfaz: las palabras resaltadas, los acentos de color y las etiquetas pequeñas mantienen su contraste tanto sobre fondo claro como oscuro, y nada se pierde en la superficie de detrás.",
                "uk": "Ми пройшлися інтерфейсом заради читабельності: виділені слова, кольорові акценти й дрібні підписи тепер зберігають контраст і на світлому, і на темному тлі, тож ніщо не зливається з поверхнею."
              }
            }
          ]
        }
      ]
    },
    {
      "version": "1.1.0", "build": "50", "date": "2026-08-01", "title": "About 1.1.0 update",
      "sections": [
        {
          "title": "New",
          "items": [
            {
              "title": {
                "en": "Release notes, right in the app",
                "de": "Versionshinweise direkt in der App",
                "ru": "Примечания к выпуску прямо в приложении",
                "es": "Notas de la versión, dentro de la aplicación",
                "uk": "Нотатки до випуску просто в застосунку"
              },
              "description": {
                "en": "After every update Lumbra shows you what changed. You can open it any time with **What’s New** in the tray icon's menu or in the **Help** menu of the settings window. You're looking at it right now.",
                "de": "Nach jedem Update zeigt dir Lumbra, was sich geändert hat. Du kannst es jederzeit über **Neuigkeiten** im Menü des Tray-Symbols oder im Menü **Hilfe** des Einstellungsfensters öffnen. Du siehst es gerade vor dir.",
                "ru": "После каждого обновления Lumbra показывает, что изменилось. Открыть это можно в любой момент через **Что нового** в меню значка в трее или в меню **Справка** окна настроек. Вы смотрите на него прямо сейчас.",
                "es": "Tras cada actualización, Lumbra te muestra qué ha cambiado. Puedes abrirlo cuando quieras con **Novedades** en el menú del icono de la bandeja o en el menú **Ayuda** de la ventana de ajustes. Lo estás viendo ahora mismo.",
                "uk": "Після кожного оновлення Lumbra показує, що змінилося. Відкрити це можна будь-коли через **Що нового** в меню значка в треї або в меню **Довідка** вікна налаштувань. Ви дивитеся на нього просто зараз."
              }
            }
          ]
        },
        {
          "title": "Improvements",
          "items": [
            {
              "title": {
                "en": "A cleaner light theme",
                "de": "Ein klareres helles Design",
                "ru": "Более чистая светлая тема",
                "es": "Un tema claro más limpio",
                "uk": "Чистіша світла тема"
              },
              "description": {
                "en": "A full contrast pass over the light appearance: badges, folder-access labels, volume tiles and the review stars read more clearly on a bright background, and the dark appearance keeps its look.",
                "de": "Ein vollständiger Kontrastdurchgang für die helle Darstellung: Abzeichen, Beschriftungen zum Ordnerzugriff, Laufwerkskacheln und die Bewertungssterne sind auf hellem Hintergrund klarer zu lesen, und die dunkle Darstellung behält ihr Aussehen.",
                "ru": "Полная проверка контраста светлого оформления: значки, подписи доступа к папкам, плитки дисков и звёзды отзыва лучше читаются на светлом фоне, а тёмное оформление осталось прежним.",
                "es": "Un repaso completo del contraste en la apariencia clara: las insignias, las etiquetas de acceso a carpetas, los mosaicos de volúmenes y las estrellas de valoración se leen mejor sobre fondo claro, y la apariencia oscura conserva su aspecto.",
                "uk": "Повна перевірка контрасту світлого оформлення: значки, підписи доступу до тек, плитки дисків і зірки відгуку краще читаються на світлому тлі, а темне оформлення лишилося таким, як було."
              }
            },
            {
              "title": {
                "en": "Search speaks your keyboard's language",
                "de": "Die Suche spricht die Sprache deiner Tastatur",
                "ru": "Поиск говорит на языке вашей клавиатуры",
                "es": "La búsqueda habla el idioma de tu teclado",
                "uk": "Пошук говорить мовою вашої клавіатури"
              },
              "description": {
                "en": "The search field follows the input source you've selected, so Russian, Ukrainian, German and other layouts type through exactly as you expect.",
                "de": "Das Suchfeld folgt der gewählten Eingabequelle, sodass Russisch, Ukrainisch, Deutsch und andere Belegungen genau so tippen, wie du es erwartest.",
                "ru": "Поле поиска следует выбранному источнику ввода, так что русская, украинская, немецкая и другие раскладки печатают именно так, как вы ожидаете.",
                "es": "El campo de búsqueda sigue la fuente de entrada que has elegido, así que las distribuciones rusa, ucraniana, alemana y otras escriben exactamente como esperas.",
                "uk": "Поле пошуку слідує вибраному джерелу введення, тож українська, російська, німецька та інші розкладки друкують саме так, як ви очікуєте."
              }
            },
            {
              "title": {
                "en": "Steadier external drives",
                "de": "Zuverlässigere externe Laufwerke",
                "ru": "Надёжнее с внешними дисками",
                "es": "Unidades externas más estables",
                "uk": "Надійніше із зовнішніми дисками"
              },
              "description": {
                "en": "Ejecting shows a spinner until the system has fully released the drive, a volume keeps its eject button after you copy files to it, and drives Lumbra can't reach are clearly marked so you always know where you stand.",
                "de": "Beim Auswerfen dreht sich eine Anzeige, bis das System das Laufwerk ganz freigegeben hat, ein Volume behält seine Auswerfen-Taste, nachdem du Dateien darauf kopiert hast, und Laufwerke, die Lumbra nicht erreicht, sind klar markiert, damit du immer weißt, woran du bist.",
                "ru": "При извлечении крутится индикатор, пока система полностью не отпустит диск, том сохраняет кнопку извлечения после копирования на него файлов, а недоступные для Lumbra диски ясно помечены, так что вы всегда знаете, как обстоят дела.",
                "es": "Al expulsar se muestra un indicador hasta que el sistema ha liberado del todo la unidad, un volumen conserva su botón de expulsar después de copiar archivos en él y las unidades a las que Lumbra no llega quedan bien marcadas, para que siempre sepas a qué atenerte.",
                "uk": "Під час вилучення крутиться індикатор, доки система повністю не відпустить диск, том зберігає кнопку вилучення після копіювання на нього файлів, а недоступні для Lumbra диски чітко позначено, тож ви завжди знаєте, як справи."
              }
            }
          ]
        },
        {
          "title": "Performance",
          "items": [
            {
              "title": {
                "en": "A much faster cold start",
                "de": "Ein viel schnellerer Kaltstart",
                "ru": "Намного более быстрый холодный старт",
                "es": "Un arranque en frío mucho más rápido",
                "uk": "Набагато швидший холодний старт"
              },
              "description": {
                "en": "The first files land in a second or two and the rest of your recents stream in right behind them. Lumbra also carries more of its index between launches, so opening the window on a busy computer feels instant.",
                "de": "Die ersten Dateien sind nach ein, zwei Sekunden da, und der Rest deiner letzten Dateien strömt direkt hinterher. Lumbra behält außerdem mehr von seinem Index zwischen den Starts, sodass sich das Fenster auch auf einem ausgelasteten Computer sofort öffnet.",
                "ru": "Первые файлы появляются через секунду-другую, а остальные недавние подтягиваются сразу за ними. Кроме того, Lumbra сохраняет больше индекса между запусками, поэтому окно открывается мгновенно даже на загруженном компьютере.",
                "es": "Los primeros archivos llegan en un segundo o dos y el resto de tus recientes entran justo detrás. Además, Lumbra conserva más de su índice entre arranques, así que abrir la ventana en un ordenador ocupado se siente instantáneo.",
                "uk": "Перші файли з'являються за секунду-дві, а решта недавніх підтягуються одразу за ними. Крім того, Lumbra зберігає більше індексу між запусками, тож вікно відкривається миттєво навіть на завантаженому комп'ютері."
              }
            },
            {
              "title": {
                "en": "Calmer cloud folders",
                "de": "Ruhigere Cloud-Ordner",
                "ru": "Спокойнее с облачными папками",
                "es": "Carpetas en la nube más tranquilas",
                "uk": "Спокійніше з хмарними теками"
              },
              "description": {
                "en": "Proton Drive, iCloud and Google Drive touch files in the background all day long. Lumbra now tells those housekeeping touches apart from your real edits, so the grid stays still and your computer stays quiet even with a large vault or photo library.",
                "de": "Proton Drive, iCloud und Google Drive fassen den ganzen Tag im Hintergrund Dateien an. Lumbra unterscheidet diese Verwaltungszugriffe jetzt von deinen echten Änderungen, sodass das Raster ruhig bleibt und dein Computer still, selbst mit einem großen Tresor oder einer großen Fotobibliothek.",
                "ru": "Proton Drive, iCloud и Google Drive весь день трогают файлы в фоне. Теперь Lumbra отличает эти служебные касания от ваших настоящих правок, так что сетка не дёргается, а компьютер не шумит даже с большим хранилищем или фотобиблиотекой.",
                "es": "Proton Drive, iCloud y Google Drive tocan archivos en segundo plano todo el día. Lumbra distingue ahora esos toques de mantenimiento de tus cambios reales, así que la cuadrícula se queda quieta y tu ordenador tranquilo, incluso con una gran bóveda o fototeca.",
                "uk": "Proton Drive, iCloud і Google Drive увесь день торкаються файлів у фоні. Тепер Lumbra відрізняє ці службові дотики від ваших справжніх змін, тож сітка не смикається, а комп'ютер не шумить навіть із великим сховищем чи фототекою."
              }
            }
          ]
        }
      ]
    }
  ]
})json";
}

}  // namespace lumbra
